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

namespace velmoc::legacy {

// Writes the label and byte-code of legacy track `trk` from its timed records
// and stores its totals. An end record is appended if the list has none.
void writeLegacyTrack(Writer& out, int trk, RecordList& track_records, const TrackTotals& totals,
                      TrackRun& run);

// Analyses legacy track `trk` of `score`, starting from `octave`, into
// `work.records` (emptied first), ends them and makes their expansion's
// tables. Returns the octave the track ends at.
int32_t analyseLegacyTrack(int trk, AnalysedTrack& work, int32_t octave, const char* score,
                           TrackRun& run);
// Expands the analysed records of `work` into `timed` (emptied first; the
// records are emptied too) and times them, with the track's length in
// counts; a track the expansion refused is not timed.
void finishLegacyTrack(AnalysedTrack& work, TimedTrack& timed, const char* score, TrackRun& run);

} // namespace velmoc::legacy
