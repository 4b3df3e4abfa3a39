// The line classifier of the legacy program: fourteen tracks "ABCDEFPQRSTUVW",
// its own keyword table, track lines of upper-case letters with the chip
// checks of FDS and namco106, and the few header directives it applies.
#pragma once

#include "base/diagnostics.h"
#include "source/classifier.h"
#include "source/reader.h"

namespace velmoc {

// Classifies every line of `lptr` at include level `inc_nest`; included
// scores are read with the legacy reader into `source`.
void classifyLegacyLines(LINE* lptr, int inc_nest, Source& source, Song& song, Diagnostics& diag);

} // namespace velmoc
