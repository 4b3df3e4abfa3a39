// Repeat and tuplet expansion: copies a track's analyzed records into a
// second list with compile-time repeats unrolled and tuplets shared out.
#pragma once

#include "compiler/command.h"

namespace velmoc {

// `in` ends with an end record; `out` receives the expanded records and
// always ends with an end record.
void translateData(CmdList& out, const CmdList& in);

} // namespace velmoc
