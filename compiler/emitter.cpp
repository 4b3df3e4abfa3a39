#include "compiler/emitter.h"

#include "source/classifier.h"

namespace velmoc {

namespace {

constexpr int DB_LINE_BYTES = 8;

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

// Ends a full "db" line, its comment formatted once per line.
void closeLine(Emitter& em) {
    Writer& out = em.out;
    if (!em.line_comments) {
        out.put('\n');
        return;
    }
    const char letter = em.mml_trk >= 0 && em.mml_trk < TRACK_COUNT ? str_track[em.mml_trk] : '?';
    out.put("\t;Trk ");
    out.put(letter);
    out.put("; ");
    out.put(em.line_file_name);
    out.put(": ");
    out.putDecimal(em.line_pos);
    out.put('\n');
}

} // namespace

void putAsm(Emitter& em, int data) {
    if (!countTrackByte(em)) {
        return;
    }
    // The comment of a full line names where its first byte came from.
    const unsigned byte = static_cast<unsigned>(data) & 0xffu;
    if (em.putAsm_pos == 0) {
        em.line_file_name = em.mml_file_name != nullptr ? em.mml_file_name : "";
        em.line_pos = em.mml_line_pos;
        em.out.put("\tdb\t");
    } else {
        em.out.put(',');
    }
    em.out.hexByte(byte);
    if (em.putAsm_pos == DB_LINE_BYTES - 1) {
        closeLine(em);
    }
    ++em.putAsm_pos;
    if (em.putAsm_pos >= DB_LINE_BYTES) {
        em.putAsm_pos = 0;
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
