// Compiles a song's tracks in three overlapping stages on threads of their
// own: while one track is written, the next ones are expanded and timed and
// the ones after them analysed, two at a time. A track's analysis
// starts from the octave the track before ended at; one analysed before that
// is known starts from a guess, and is analysed again when it read the guess.
// The reports of the first two stages are held and printed in their place, so
// the console, the outputs and the status are exactly those of compiling the
// tracks one after the other.
#pragma once

#include <functional>

#include "base/diagnostics.h"
#include "compiler/command.h"
#include "compiler/expansion.h"
#include "compiler/timing.h"

namespace velmoc {

// A track's analysed records, with the tables that their expansion reads
// when the analysis made those too.
struct AnalysedTrack {
    CmdList records;
    ExpansionTables tables;
};

// A track's timed records with its length in counts.
struct TimedTrack {
    CmdList records;
    TrackTotals totals;
};

struct TrackStages {
    // Whether track `trk` has records to prepare.
    std::function<bool(int trk)> prepared;
    // Fills `work` (which may hold an earlier track's list: its storage is
    // reused) with the analysed records of track `trk`, starting from
    // `octave`. Runs for two tracks at a time.
    std::function<OctaveCarry(int trk, AnalysedTrack& work, int32_t octave, Diagnostics& diag)>
        analyse;
    // The octave the first track starts from.
    int32_t first_octave = 0;
    // Expands and times the analysed records of track `trk` into `track`
    // (whose storage is reused as well). Runs in track order.
    std::function<void(int trk, AnalysedTrack& work, TimedTrack& track, Diagnostics& diag)> finish;
    // Writes track `trk` as prepared, or null for a track that `prepared`
    // leaves out (which may still write, a bank line say).
    std::function<void(int trk, TimedTrack* track)> write;
};

// Runs the stages of tracks 0 to `count` - 1, each stage a few tracks at most
// ahead of the next; `diag` is the writing's and receives every report of the
// first two stages of a track before those of its writing. An exception of
// any stage ends the run of all of them and is passed on.
void compileTracks(int count, const TrackStages& stages, Diagnostics& diag);

} // namespace velmoc
