// Sequence definitions: tone (duty), volume, pitch and note envelopes, which
// the driver steps through value by value with a loop point; their parsers,
// the loop completion, the pitch value transform and the table writer.
#pragma once

#include <cstdint>

#include "base/diagnostics.h"
#include "base/writer.h"
#include "definitions/walk.h"
#include "source/reader.h"

namespace velmoc {

constexpr int SEQ_ROWS = 128;      // definition numbers 0 to 127
constexpr int SEQ_ROW_SIZE = 1024; // the count, then values and markers
// Room for values and "|": the end marker and an inserted loop marker take
// the last two entries of a row.
constexpr int SEQ_VALUE_MAX = SEQ_ROW_SIZE - 3;

constexpr int32_t SEQ_LOOP_MARK = 0xFFFE; // "|" in the score
constexpr int32_t SEQ_END_MARK = 0xFFFF;  // the closing "}"

using SeqRow = int32_t[SEQ_ROW_SIZE];

// Each parser fills its table of SEQ_ROWS rows. Entry 0 of a row counts the
// entries after it; 0 means not defined.
void parseDutyEnvelopes(const DefinitionIndex& index, SeqRow* tone_tbl, Diagnostics& diag,
                        const DefinitionDialect& dialect = VELMOC_DEFINITIONS);
void parseVolumeEnvelopes(const DefinitionIndex& index, SeqRow* envelope_tbl, Diagnostics& diag,
                          const DefinitionDialect& dialect = VELMOC_DEFINITIONS);
void parsePitchEnvelopes(const DefinitionIndex& index, SeqRow* pitch_env_tbl, Diagnostics& diag,
                         const DefinitionDialect& dialect = VELMOC_DEFINITIONS);
void parseNoteEnvelopes(const DefinitionIndex& index, SeqRow* arpeggio_tbl, Diagnostics& diag,
                        const DefinitionDialect& dialect = VELMOC_DEFINITIONS);

// Gives every defined row a loop point (before its last value when it has
// none) and returns the highest defined row + 1, 0 when none is defined.
int completeSequenceLoops(SeqRow* ptr, int max);
// Rewrites pitch steps in the driver's form: the magnitude, with bit 7 set
// for positive steps.
void encodePitchSteps(SeqRow* ptr, int max);
// Writes one byte of a data block of eight bytes to a line; `column` counts
// the bytes on the open line and wraps after the eighth.
void putTableByte(Writer& out, int& column, unsigned byte);
void writeSequenceTable(Writer& out, const SeqRow* tbl, const char* str, int max);

} // namespace velmoc
