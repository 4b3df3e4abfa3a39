// The byte emitter: writes a track's driver byte-code into the song data file
// as "db" lines of eight bytes, each full line commented with the track and the
// source position of its first byte (or, for the legacy driver, without
// comments), and the text of a jump to another bank.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/diagnostics.h"
#include "base/writer.h"
#include "compiler/command.h"
#include "format/bank.h"
#include "format/bytecode.h"
#include "format/labels.h"

namespace velmoc {

constexpr int DB_LINE_BYTES = 8;

// The byte writer of one track, owned by the track's compilation: the song
// data file, the open "db" line and the source position its comments name.
// Without `line_comments` the lines end after their last byte.
//
// The bytes of the open line wait in `pending` and are written as text when
// the line is full, or before any other text goes into the file: a full line
// is then formatted at once instead of byte by byte.
struct Emitter {
    Emitter(Writer& out, Diagnostics& diag, int trk, bool line_comments = true)
        : diag(diag), mml_trk(trk), line_comments(line_comments), out_(out) {}
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;
    ~Emitter() { text(); }

    // The song data file, for any text between bytes: what the open line
    // holds is written first.
    Writer& text() {
        if (pending_count > 0) {
            writePending();
        }
        return out_;
    }

    Diagnostics& diag;
    // How many bytes the current "db" line holds (0 opens a new line). Every
    // label, "dw" line or directive written between bytes sets it back to 0.
    int putAsm_pos = 0;
    // The last bytes of the open line, not yet written as text.
    unsigned char pending[DB_LINE_BYTES] = {};
    int pending_count = 0;
    // Source position of the command being compiled and the track's index.
    const char* mml_file_name = "";
    int mml_line_pos = 0;
    int mml_trk;
    bool line_comments;
    // Where the first byte of the open line came from.
    const char* line_file_name = "";
    int line_pos = 0;
    long track_bytes = 0;
    bool track_bytes_reported = false;
    // The comment of the last full line with the file and line it names:
    // the lines of one command, and of one file, share all or part of it.
    // It is kept where a fixed size of it is copied at once, unless a long
    // file name makes it longer.
    static constexpr size_t COMMENT_ROOM = 64;
    std::array<char, COMMENT_ROOM> comment{};
    std::string long_comment;
    std::string_view comment_text;
    size_t comment_head_size = 0; // up to the line number
    const char* comment_file = nullptr;
    int comment_line = 0;

  private:
    friend void putAsmByte(Emitter& em, int data);
    void writePending();
    void writeFullLine();
    Writer& out_;
};

// Makes `c` the command whose bytes follow: a full line's comment names it,
// and so does a track that runs out of bytes.
void setSourcePosition(Emitter& em, const CommandRecord& c);
// Appends the low 8 bits of `data` to the current "db" line: a line begun,
// a line full, the track's limit of bytes.
void putAsmByte(Emitter& em, int data);

// Appends the low 8 bits of `data` to the current "db" line. Every byte but
// a line's last only waits for the line's end: that path is written out
// here, the rest goes through putAsmByte().
inline void putAsm(Emitter& em, int data) {
    if (em.putAsm_pos < DB_LINE_BYTES - 1 && em.track_bytes < TRACK_BYTES_MAX &&
        (em.putAsm_pos > 0 || em.pending_count == 0)) {
        if (em.putAsm_pos == 0) {
            // The comment of a full line names where its first byte came from.
            em.line_file_name = em.mml_file_name != nullptr ? em.mml_file_name : "";
            em.line_pos = em.mml_line_pos;
        }
        em.pending[em.pending_count] = static_cast<unsigned char>(data);
        ++em.pending_count;
        ++em.track_bytes;
        ++em.putAsm_pos;
        return;
    }
    putAsmByte(em, data);
}
// True once the track has reached its limit of bytes.
inline bool trackBytesFull(const Emitter& em) {
    return em.track_bytes >= TRACK_BYTES_MAX;
}

// Jumps track `trk` to bank `bank`: the opcode, the target's bank and address,
// the bank directive, the bank's origin if it is new and the target label.
void putBankJump(Emitter& em, Banks& banks, int trk, int bank);

} // namespace velmoc
