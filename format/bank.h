// The bank model: song data lives in 8 KB banks 0 to 127; this unit knows
// which banks are legal, writes each bank's origin once and keeps the bank
// state that the classifier, the sample writer, the pipeline and the
// generator share during a run.
#pragma once

#include "base/writer.h"
#include "format/track_layout.h"

namespace velmoc {

constexpr int BANK_NONE = 255;
constexpr int BANK_COUNT = 128;
constexpr int BANK_SIZE = 0x2000; // 8 KB

struct Banks {
    Banks();
    int bank_sel[TRACK_COUNT];         // bank chosen by #SETBANK per track; BANK_NONE for none
    bool no_bank_switching = false;    // #NO-BANKSWITCH: banks limited to 0..3
    bool samples_switch_banks = false; // samples need more than one 16 KB window
    int curr_bank = 0;                 // bank that song data is being written into
    int bank_maximum = 0;              // highest bank that received an origin
    int dpcm_extra_bank_num = 0;       // extra banks used by sample data
    // The legacy driver keeps its XPCM samples and its bank jumps in banks
    // of their own from "DATA_BANK" on: the next of them that is free.
    int next_data_bank = 0;
    bool origin_written[BANK_COUNT] = {true}; // bank 0 counts as placed from the start
};

// Where bank `bank` starts in the address space: bank 0 at $8000, 1 at
// $a000, 2 at $c000, 3 at $e000, every later bank at $a000.
int bankBaseAddress(int bank);
// Whether `bank` may hold song data.
bool isUsableBank(const Banks& banks, int bank);
// Writes the ".org" of a bank the first time it is entered.
void putBankOrigin(Banks& banks, Writer& out, int bank);

} // namespace velmoc
