// Software LFO definitions ("@MP"): four parameter bytes of a pitch
// modulation per number, their parser and the "lfo_data" table.
#pragma once

#include <cstdint>
#include <cstdio>

#include "source/reader.h"

namespace velmoc {

constexpr int LFO_ROWS = 64;
constexpr int LFO_ROW_SIZE = 5; // the count, then up to four values

// Entry 0 counts the values given (3 or 4 when defined, 0 when not); a value
// a definition leaves out keeps what the row held.
extern int32_t pitch_mod_tbl[LFO_ROWS][LFO_ROW_SIZE];

void getPitchMod(LINE* lptr);
// Highest defined row + 1; 0 when none.
int getMaxLFO(const int32_t (*ptr)[LFO_ROW_SIZE], int max);
// The "lfo_data" block: one four-byte row per LFO number below `max`.
void writeLFO(std::FILE* fp, const int32_t (*tbl)[LFO_ROW_SIZE], int max);

} // namespace velmoc
