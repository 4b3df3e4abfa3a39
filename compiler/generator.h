// The track code generator: compiles one track into driver byte-code in the
// song data file, with its labels, play state, repeats and loop point.
#pragma once

#include <cstdio>

#include "compiler/command.h"
#include "source/reader.h"

namespace velmoc {

// `cmdtop` is the caller's expanded list for the track (emptied first).
void developeData(std::FILE* fp, int trk, CmdList& cmdtop, LINE* lptr);

} // namespace velmoc
