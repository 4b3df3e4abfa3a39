// Repeat and tuplet expansion of the legacy program: the shared expansion
// with the legacy codes, tuplets shared among low notes only, ties in tuplets
// kept and empty tuplets passed in silence.
#pragma once

#include "compiler/expansion.h"

namespace velmoc {

// For expandRecords: a tuplet that is never closed is reported with the
// score's name and the line of its "{".
extern const ExpansionRules LEGACY_EXPANSION;

} // namespace velmoc
