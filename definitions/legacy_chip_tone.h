// FDS wave tones of the legacy program: written as velmoc writes them,
// followed by the two FDS effect labels, which stay empty here.
#pragma once

#include "base/writer.h"
#include "definitions/chip_tone.h"

namespace velmoc {

void writeFdsTonesWithEmptyEffects(Writer& out, const ToneRow* tbl, const char* str, int max);

} // namespace velmoc
