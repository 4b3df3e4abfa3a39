// The definition phase: fills every definition table from the score, places
// and loads the samples and writes the tone/envelope file.
#pragma once

#include "source/reader.h"

namespace velmoc {

// 0, or -1 when the tone/envelope file could not be created (the run then
// stops without writing anything else).
int definitionPhase(LINE* lptr);

} // namespace velmoc
