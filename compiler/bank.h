// The bank model: song data lives in 8 KB banks 0 to 127; this unit knows
// which banks are legal, writes each bank's origin once and keeps the bank
// state that the pipeline, the sample writer and the generator share.
#pragma once

#include <cstdio>

namespace velmoc {

constexpr int TRACK_MAX = 28;
constexpr int BANK_NONE = 255;
constexpr int BANK_COUNT = 128;

extern int bank_sel[TRACK_MAX]; // bank chosen by #SETBANK per track; BANK_NONE for none
extern int dont_bankswitch;     // #NO-BANKSWITCH: banks limited to 0..3
extern int dpcm_bankswitch;     // samples need more than one 16 KB window
extern int curr_bank;           // bank that song data is being written into
extern int bank_maximum;        // highest bank that received an origin
extern int dpcm_extra_bank_num; // extra banks used by sample data

// 1 when `bank` may hold song data, else 0.
int checkBankRange(int bank);
// Writes the ".org" of a bank the first time it is entered.
void putBankOrigin(std::FILE* fp, int bank);
// Back to the state at program start (no bank entered but bank 0), for a
// compilation run again in the same process.
void resetBankState();

} // namespace velmoc
