// The MML analyzer: turns the text of one track, gathered from every track
// line and included score, into a flat list of command records.
#pragma once

#include "compiler/command.h"
#include "source/reader.h"

namespace velmoc {

// Appends the records of track `trk` found in `lptr` (and the tables it
// includes) to `list`. Returns false when the list reached its size limit:
// "Track data too long" was reported and reading the track stopped.
bool analyzeData(int trk, CmdList& list, LINE* lptr);

} // namespace velmoc
