// Repeat and tuplet expansion: copies a track's analyzed records into a
// second list with compile-time repeats unrolled and tuplets shared out.
#pragma once

#include <cstdint>

#include "compiler/command.h"

namespace velmoc {

// Compile-time repeats nest at most this deep.
constexpr int32_t NEST_MAX = 10000;

// Depth of the compile-time repeats being expanded; 0 at the start of a track.
extern int32_t nest;

// `in` ends with an end record; `out` receives the expanded records and
// always ends with an end record. A list that would pass CMD_LIST_MAX records,
// or a track whose empty "{}" pairs would be reported more often than that,
// reports "Track data too long" and ends there.
void translateData(CmdList& out, const CmdList& in);

} // namespace velmoc
