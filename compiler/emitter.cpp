#include "compiler/emitter.h"

#include "compiler/bank.h"
#include "source/classifier.h"
#include "source/diagnostics.h"

namespace velmoc {

int putAsm_pos = 0;
const char* mml_file_name = "";
int mml_line_pos = 0;
int mml_trk = 0;

namespace {

constexpr int DB_LINE_BYTES = 8;

long track_bytes = 0;
bool track_bytes_reported = false;

// Counts one byte of the current track; false when it may not be written.
bool countTrackByte() {
    if (track_bytes < TRACK_BYTES_MAX) {
        ++track_bytes;
        return true;
    }
    if (!track_bytes_reported) {
        dispError(ERR_TRACK_DATA_TOO_LONG, mml_file_name, mml_line_pos);
        track_bytes_reported = true;
    }
    return false;
}

} // namespace

void startTrackBytes() {
    track_bytes = 0;
    track_bytes_reported = false;
}

bool trackBytesFull() {
    return track_bytes >= TRACK_BYTES_MAX;
}

void putAsm(std::FILE* fp, int data) {
    if (!countTrackByte()) {
        return;
    }
    // The comment of a full line names where its first byte came from.
    static const char* fn = "";
    static int ln = 0;
    const unsigned byte = static_cast<unsigned>(data) & 0xffu;
    if (putAsm_pos == 0) {
        fn = mml_file_name != nullptr ? mml_file_name : "";
        ln = mml_line_pos;
        std::fprintf(fp, "\tdb\t$%02x", byte);
    } else if (putAsm_pos == DB_LINE_BYTES - 1) {
        const char letter = mml_trk >= 0 && mml_trk < TRACK_COUNT ? str_track[mml_trk] : '?';
        std::fprintf(fp, ",$%02x\t;Trk %c; %s: %d\n", byte, letter, fn, ln);
    } else {
        std::fprintf(fp, ",$%02x", byte);
    }
    ++putAsm_pos;
    if (putAsm_pos >= DB_LINE_BYTES) {
        putAsm_pos = 0;
    }
}

void putBankJump(std::FILE* fp, int trk, int bank) {
    putAsm(fp, OP_BANK_JUMP);
    std::fprintf(fp, "\n\tdb\tbank(%s_%02d_bnk%03d)*2\n", SONG_DATA_LABEL, trk, bank);
    std::fprintf(fp, "\tdw\t%s_%02d_bnk%03d\n", SONG_DATA_LABEL, trk, bank);
    std::fprintf(fp, "\n\t.bank\t%d\n", bank);
    putBankOrigin(fp, bank);
    std::fprintf(fp, "%s_%02d_bnk%03d:\n", SONG_DATA_LABEL, trk, bank);
    putAsm_pos = 0;
}

} // namespace velmoc
