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

// The parts of a legacy run that compiling a track reads and changes.
struct TrackRun {
    Diagnostics& diag;
    const Song& song;   // octave_flag
    Statistics& stats;  // every track's totals
    CrossTrack& carry;  // the last pan byte, across tracks
    int& cur_bank;      // the next free data bank, for the whole run
    std::string prefix; // label prefix: the song data file's base name
    // The expansion's reports made on every pass over an item that writes
    // nothing, in every track so far (see expandPrepared).
    size_t pass_reports = 0;
    // Every track's lines, found once for the whole score.
    TrackLines lines{};
};

// Writes the label and byte-code of legacy track `trk` from its timed records
// and stores its totals. An end record is appended if the list has none.
void writeTrackData(Writer& out, int trk, CmdList& cmdtop, const TrackTotals& totals,
                    TrackRun& run);

// Analyses legacy track `trk` of `score`, starting from `octave`, into
// `work.records` (emptied first), ends them and makes their expansion's
// tables. Returns the octave the track ends at.
int32_t analyseTrack(int trk, AnalysedTrack& work, int32_t octave, const char* score,
                     TrackRun& run);
// Expands the analysed records of `work` into `timed` (emptied first; the
// records are emptied too), times them and returns the track's length in
// counts.
TrackTotals finishTrack(AnalysedTrack& work, CmdList& timed, const char* score, TrackRun& run);

// Analyses, expands, times and writes legacy tracks 0 to `tracks` - 1 of the
// lines of `run`, read from `score`, one after the other through the track
// loop.
void writeTracks(Writer& out, int tracks, const char* score, TrackRun& run);

// One block of the result table: caption `str`, tracks `first` to `last`.
void DispResult(Writer& out, const Statistics& stats, const char* str, int first, int last);

} // namespace velmoc::legacy
