// The line classifier of the legacy program: fourteen tracks "ABCDEFPQRSTUVW",
// its own keyword table, track lines of upper-case letters with the chip
// checks of FDS and namco106, and the few header directives it applies.
#pragma once

#include "base/diagnostics.h"
#include "source/classifier.h"
#include "source/reader.h"

namespace velmoc::legacy {

constexpr int TRACK_COUNT = 14;
extern const char str_track[]; // "ABCDEFPQRSTUVW"
constexpr int TRACK_P = 6;     // the FDS channel, first of the namco106 tracks P to W
// Index of a track letter, or -1.
int trackIndex(char c);

// Chip bits of `sndgen_flag` in this program.
constexpr int CHIP_FDS = 0x04;
constexpr int CHIP_N106 = 0x10;

// Classifies every line of `lptr` at include level `inc_nest`; included
// scores are read with the legacy reader into `source`.
void getLineStatus(LINE* lptr, int inc_nest, Source& source, Song& song, Diagnostics& diag);

} // namespace velmoc::legacy
