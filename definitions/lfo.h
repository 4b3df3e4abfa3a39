// Software LFO definitions ("@MP"): four parameter bytes of a pitch
// modulation per number, their parser and the "lfo_data" table.
#pragma once

#include <cstdint>

#include "base/diagnostics.h"
#include "base/writer.h"
#include "definitions/walk.h"
#include "format/labels.h"
#include "source/reader.h"

namespace velmoc {

constexpr int LFO_ROWS = 64;
constexpr int LFO_ROW_SIZE = 5; // the count, then up to four values

using LfoRow = int32_t[LFO_ROW_SIZE];

// Fills LFO_ROWS rows. Entry 0 counts the values given (3 or 4 when defined,
// 0 when not); a value a definition leaves out keeps what the row held.
void parseLfos(const DefinitionIndex& index, LfoRow* pitch_mod_tbl, Diagnostics& diag,
               const DefinitionDialect& dialect = VELMOC_DEFINITIONS);
// Highest defined row + 1; 0 when none.
int lfoRowsUsed(const int32_t (*ptr)[LFO_ROW_SIZE], int max);
// The "lfo_data" block: one four-byte row per LFO number below `max`.
void writeLfoTable(Writer& out, const int32_t (*tbl)[LFO_ROW_SIZE], int max);

} // namespace velmoc
