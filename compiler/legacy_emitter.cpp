#include "compiler/legacy_emitter.h"

#include "source/strings.h"

namespace velmoc::legacy {

namespace {

constexpr int DB_LINE_BYTES = 8;
// Every data bank of this driver is mapped at this address.
constexpr unsigned DATA_BANK_BASE = 0x4000;

// Counts one byte of the track; false when it may not be written.
bool countTrackByte(Emitter& em) {
    if (em.track_bytes < TRACK_BYTES_MAX) {
        ++em.track_bytes;
        return true;
    }
    if (!em.track_bytes_reported) {
        em.diag.dispError(ERR_TRACK_DATA_TOO_LONG, em.file, em.line);
        em.track_bytes_reported = true;
    }
    return false;
}

} // namespace

bool trackBytesFull(const Emitter& em) {
    return em.track_bytes >= TRACK_BYTES_MAX;
}

void putAsm(Emitter& em, int data) {
    if (!countTrackByte(em)) {
        return;
    }
    const unsigned byte = static_cast<unsigned>(data) & 0xffu;
    if (em.x == 0) {
        em.out.format("\tdb\t$%02x", byte);
    } else if (em.x == DB_LINE_BYTES - 1) {
        em.out.format(",$%02x\n", byte);
    } else {
        em.out.format(",$%02x", byte);
    }
    ++em.x;
    if (em.x >= DB_LINE_BYTES) {
        em.x = 0;
    }
}

// The assembler's bank() of the label is the driver's bank number as it is.
void putBankJump(Emitter& em, const std::string& prefix, int& cur_bank) {
    const char* p = prefix.c_str();
    putAsm(em, OP_BANK_JUMP);
    em.out.format("\n\tdb\tbank(%s_bnk%03d)\n", p, cur_bank);
    em.out.format("\tdw\t%s_bnk%03d\n", p, cur_bank);
    em.out.format("\n\t.bank\tDATA_BANK+%d\n", cur_bank);
    em.out.format("\t.org\t$%04x\n\n", DATA_BANK_BASE);
    em.out.format("%s_bnk%03d:\n", p, cur_bank);
    cur_bank = wrapAdd(cur_bank, 1);
    em.x = 0;
}

} // namespace velmoc::legacy
