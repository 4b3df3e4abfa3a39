/*
 * Answers where a bank starts and whether it may be used, and records in the shared Banks state
 * which origins are already written.
 */
#include "format/bank.h"

namespace velmoc {

int bankBaseAddress(int bank) {
    switch (bank) {
    case 0:
        return 0x8000;
    case 1:
        return 0xa000;
    case 2:
        return 0xc000;
    case 3:
        return 0xe000;
    default:
        return 0xa000;
    }
}

Banks::Banks() {
    for (int& bank : bank_sel) {
        bank = BANK_NONE;
    }
}

bool isUsableBank(const Banks& banks, int bank) {
    const int highest = banks.no_bank_switching ? 3 : BANK_COUNT - 1;
    return bank >= 0 && bank <= highest;
}

void putBankOrigin(Banks& banks, Writer& out, int bank) {
    // Bank 0 starts out marked, so entering it writes nothing; BANK_NONE is out of range and
    // ignored. Bank 5 writes $a000 once.
    if (bank < 0 || bank >= BANK_COUNT || banks.origin_written[bank]) {
        return;
    }
    out.format("\t.org\t$%04x\n", bankBaseAddress(bank));
    banks.origin_written[bank] = true;
    if (bank > banks.bank_maximum) {
        banks.bank_maximum = bank;
    }
}

} // namespace velmoc
