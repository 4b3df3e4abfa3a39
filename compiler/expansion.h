// Repeat and tuplet expansion: copies a track's analyzed records into a
// second list with compile-time repeats unrolled and tuplets shared out.
#pragma once

#include <cstdint>

#include "compiler/command.h"
#include "source/diagnostics.h"

namespace velmoc {

// Compile-time repeats nest at most this deep.
constexpr int32_t NEST_MAX = 10000;

// `in` ends with an end record; `out` receives the expanded records and
// always ends with an end record. A list that would pass CMD_LIST_MAX records,
// or a track whose empty "{}" pairs would be reported more often than that,
// reports "Track data too long" and ends there. Repeats still open at the
// track's end are reported at the end record, or with `score` and line 0 when
// the end record came from no "!".
void translateData(CmdList& out, const CmdList& in, const char* score, Diagnostics& diag);

} // namespace velmoc
