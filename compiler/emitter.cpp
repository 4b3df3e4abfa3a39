#include "compiler/emitter.h"

#include <cstring>

#include "source/classifier.h"

namespace velmoc {

namespace {

// Counts one byte of the track; false when it may not be written.
bool countTrackByte(Emitter& em) {
    if (em.track_bytes < TRACK_BYTES_MAX) {
        ++em.track_bytes;
        return true;
    }
    if (!em.track_bytes_reported) {
        em.diag.dispError(ERR_TRACK_DATA_TOO_LONG, em.mml_file_name, em.mml_line_pos);
        em.track_bytes_reported = true;
    }
    return false;
}

} // namespace

bool trackBytesFull(const Emitter& em) {
    return em.track_bytes >= TRACK_BYTES_MAX;
}

void setSourcePosition(Emitter& em, const CMD& c) {
    em.mml_file_name = c.filename != nullptr ? c.filename : "";
    em.mml_line_pos = c.line;
}

namespace {

// The comment of a full line: "\t;Trk A; file: line\n".
const std::string& lineComment(Emitter& em) {
    if (em.comment_file != em.line_file_name || em.comment_head_size == 0) {
        const char letter =
            em.mml_trk >= 0 && em.mml_trk < TRACK_COUNT ? str_track[em.mml_trk] : '?';
        em.comment.assign("\t;Trk ");
        em.comment.push_back(letter);
        em.comment.append("; ").append(em.line_file_name).append(": ");
        em.comment_head_size = em.comment.size();
        em.comment_file = em.line_file_name;
    } else if (em.comment_line == em.line_pos) {
        return em.comment;
    }
    em.comment.resize(em.comment_head_size);
    em.comment.append(std::to_string(em.line_pos)).push_back('\n');
    em.comment_line = em.line_pos;
    return em.comment;
}

// Ends a full "db" line.
void closeLine(Emitter& em) {
    if (!em.line_comments) {
        em.out.put('\n');
        return;
    }
    em.out.put(lineComment(em));
}

// "\tdb\t" and the longest byte text.
constexpr size_t BYTE_ROOM = 8;

// Starts a "db" line or goes on with it, and writes the byte.
void putByteText(Emitter& em, unsigned byte) {
    char* p = em.out.room(BYTE_ROOM);
    if (p == nullptr) {
        em.out.put(em.putAsm_pos == 0 ? std::string_view("\tdb\t") : std::string_view(","));
        em.out.hexByte(byte);
        return;
    }
    if (em.putAsm_pos == 0) {
        std::memcpy(p, "\tdb\t", 4);
        p += 4;
    } else {
        *p++ = ',';
    }
    p[0] = '$';
    p[1] = HEX_DIGITS[byte >> 4];
    p[2] = HEX_DIGITS[byte & 0xfu];
    em.out.took(p + 3);
}

} // namespace

void putAsmByte(Emitter& em, int data) {
    if (!countTrackByte(em)) {
        return;
    }
    // The comment of a full line names where its first byte came from.
    if (em.putAsm_pos == 0) {
        em.line_file_name = em.mml_file_name != nullptr ? em.mml_file_name : "";
        em.line_pos = em.mml_line_pos;
    }
    putByteText(em, static_cast<unsigned>(data) & 0xffu);
    if (em.putAsm_pos == DB_LINE_BYTES - 1) {
        closeLine(em);
        em.putAsm_pos = 0;
    } else {
        ++em.putAsm_pos;
    }
}

void putBankJump(Emitter& em, Banks& banks, int trk, int bank) {
    putAsm(em, OP_BANK_JUMP);
    em.out.format("\n\tdb\tbank(%s_%02d_bnk%03d)*2\n", SONG_DATA_LABEL, trk, bank);
    em.out.format("\tdw\t%s_%02d_bnk%03d\n", SONG_DATA_LABEL, trk, bank);
    em.out.format("\n\t.bank\t%d\n", bank);
    putBankOrigin(banks, em.out, bank);
    em.out.format("%s_%02d_bnk%03d:\n", SONG_DATA_LABEL, trk, bank);
    em.putAsm_pos = 0;
}

} // namespace velmoc
