// The byte emitter of the legacy program: a track's driver byte-code as "db"
// lines of eight bytes without comments, and the text of a jump to the next
// data bank, whose labels run on across the tracks of a run.
#pragma once

#include <string>

#include "compiler/emitter.h"
#include "source/diagnostics.h"
#include "source/writer.h"

namespace velmoc::legacy {

// The byte writer of one track, owned by the track's compilation.
struct Emitter {
    Emitter(Writer& out, Diagnostics& diag) : out(out), diag(diag) {}

    Writer& out;
    Diagnostics& diag;
    // How many bytes the current "db" line holds (0 opens a new line). Every
    // label, "dw" line or directive written between bytes sets it back to 0.
    int x = 0;
    // The command being written, which a track that runs out of bytes names.
    const char* file = "";
    int line = 0;
    long track_bytes = 0;
    bool track_bytes_reported = false;
};

// Appends the low 8 bits of `data` to the current "db" line; a track writes
// at most TRACK_BYTES_MAX bytes ("Track data too long" at the byte past).
void putAsm(Emitter& em, int data);
// True once the track has reached its limit of bytes.
bool trackBytesFull(const Emitter& em);

// Jumps to data bank `cur_bank`, whose label is named after `prefix`, and
// moves `cur_bank` on to the next bank.
void putBankJump(Emitter& em, const std::string& prefix, int& cur_bank);

} // namespace velmoc::legacy
