// The table of every compiled track's length in counts and frames, whole and
// from its loop point, printed after a run without errors in the layout of
// the program's profile.
#pragma once

#include "base/writer.h"
#include "compiler/statistics.h"
#include "profile/profile.h"
#include "source/classifier.h"

namespace velmoc {

void printResultTable(ResultTable layout, Writer& out, const Statistics& stats, const Song& song,
                      const CompiledTracks& tracks);

// One row of the table of rows: track `track`, written as `letter`.
void printTrackRow(Writer& out, const Statistics& stats, int track, char letter);
// One block of the table of columns: caption `caption`, tracks `first` to
// `last`.
void printTrackColumns(Writer& out, const Statistics& stats, const char* caption, int first,
                       int last);

} // namespace velmoc
