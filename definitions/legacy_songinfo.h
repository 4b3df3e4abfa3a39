// The song texts of the legacy program: read from the classified lines when
// the song data file is written, as comments only (no macros), and the octave
// check of "#OCTAVE-REV".
#pragma once

#include "base/writer.h"
#include "source/reader.h"

namespace velmoc {

// Copies the text of the last line of `status` (in walk order, included
// tables at their "#INCLUDE" line) into `dst`, at most `len` bytes, padded
// with NULs; `dst` keeps its text when no such line exists.
void copyLastDirectiveText(const LineRecord* line_table, char* dst, int len, int status);

void writeTitle(Writer& out, const LineRecord* line_table);
void writeComposer(Writer& out, const LineRecord* line_table);
void writeMaker(Writer& out, const LineRecord* line_table);
// One comment line per "#PROGRAMER" line, uncut.
void writeProgramer(Writer& out, const LineRecord* line_table);
// The octave direction of the last "#OCTAVE-REV": 0 when its text starts
// with "0", else 1; `octave_reversed` is left alone without one.
void readOctaveDirection(const LineRecord* line_table, bool& octave_reversed);

} // namespace velmoc
