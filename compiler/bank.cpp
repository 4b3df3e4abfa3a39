/*
 * Maps song banks to CPU addresses and emits each origin at most once, using a written flag per
 * bank that lasts until the state is reset.
 */
#include "compiler/bank.h"

namespace velmoc {

int bank_sel[TRACK_MAX] = {};
int dont_bankswitch = 0;
int dpcm_bankswitch = 0;
int curr_bank = 0;
int bank_maximum = 0;
int dpcm_extra_bank_num = 0;

namespace {

// Bank 0 counts as placed from the start.
bool bank_org_written_flag[BANK_COUNT] = {true};

// Banks 0 to 3 fill $8000-$ffff in 8 KB steps; every higher bank shares bank 1's window, so bank 5
// gives $a000.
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

} // namespace

void resetBankState() {
    for (int& bank : bank_sel) {
        bank = BANK_NONE;
    }
    dont_bankswitch = 0;
    dpcm_bankswitch = 0;
    curr_bank = 0;
    bank_maximum = 0;
    dpcm_extra_bank_num = 0;
    for (bool& written : bank_org_written_flag) {
        written = false;
    }
    // The loop cleared this too; without it, entering bank 0 would write an origin.
    bank_org_written_flag[0] = true;
}

int checkBankRange(int bank) {
    const int highest = dont_bankswitch != 0 ? 3 : BANK_COUNT - 1;
    return bank >= 0 && bank <= highest ? 1 : 0;
}

void putBankOrigin(std::FILE* fp, int bank) {
    // The range test must come first, since it guards the array index.
    if (bank < 0 || bank >= BANK_COUNT || bank_org_written_flag[bank]) {
        return;
    }
    std::fprintf(fp, "\t.org\t$%04x\n", bankBaseAddress(bank));
    bank_org_written_flag[bank] = true;
    if (bank > bank_maximum) {
        bank_maximum = bank;
    }
}

} // namespace velmoc
