// The track code generator of the legacy program: the legacy timing (positions
// truncated), its own notes, volumes, tones and gate, labels named after the
// song data file, bank jumps that run on across tracks, and the result table.
// Labels, driver repeats, the track end and the plain settings are the shared
// generator's.
#pragma once

#include <string>

#include "base/diagnostics.h"
#include "base/writer.h"
#include "compiler/command.h"
#include "compiler/generator.h"
#include "compiler/statistics.h"
#include "source/classifier.h"
#include "source/reader.h"

namespace velmoc {

// Writes the label and byte-code of legacy track `trk` from its timed records
// and stores its totals. An end record is appended if the list has none.
void writeLegacyTrack(Writer& out, int trk, RecordList& track_records, const TrackTotals& totals,
                      TrackRun& run);

} // namespace velmoc
