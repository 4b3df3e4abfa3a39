#include "compiler/legacy_emitter.h"

#include "source/strings.h"

namespace velmoc {

namespace {

// Every data bank of this driver is mapped at this address.
constexpr unsigned DATA_BANK_BASE = 0x4000;

} // namespace

// The assembler's bank() of the label is the driver's bank number as it is.
void putDataBankJump(Emitter& em, const std::string& prefix, int& cur_bank) {
    const char* p = prefix.c_str();
    putAsm(em, OP_BANK_JUMP);
    em.text().format("\n\tdb\tbank(%s_bnk%03d)\n", p, cur_bank);
    em.text().format("\tdw\t%s_bnk%03d\n", p, cur_bank);
    em.text().format("\n\t.bank\tDATA_BANK+%d\n", cur_bank);
    em.text().format("\t.org\t$%04x\n\n", DATA_BANK_BASE);
    em.text().format("%s_bnk%03d:\n", p, cur_bank);
    cur_bank = wrapAdd(cur_bank, 1);
    em.putAsm_pos = 0;
}

} // namespace velmoc
