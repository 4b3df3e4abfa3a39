// The source reader of the legacy program: a score is read as the bytes it
// holds (no line-end conversion; a NUL byte ends the text), every block and
// line comment is blanked, and the text is cut into a table of line records.
#pragma once

#include "base/diagnostics.h"
#include "source/reader.h"

namespace velmoc {

// The text of a regular, non-empty file; none (with its message) otherwise.
char* readRegularFile(Source& source, Diagnostics& diag, const char* filename);
// Blanks every "/" and ";" and the rest of its line, keeping the line end.
void blankLineComments(char* ptr);
// Reads, cleans and tables a score or included score; none when it cannot
// be read, which marks the run as failed.
LineRecord* readLegacyScore(Source& source, Diagnostics& diag, const char* fname);

} // namespace velmoc
