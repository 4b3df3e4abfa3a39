// Compiles a song's tracks in two overlapping stages: while one track is
// written, the next one is prepared (analysed, expanded and timed) on a second
// thread. The reports of a preparation are held and printed in their place,
// so the console, the outputs and the status are exactly those of compiling
// the tracks one after the other.
#pragma once

#include <functional>

#include "compiler/command.h"
#include "compiler/timing.h"
#include "source/diagnostics.h"

namespace velmoc {

// A track's timed records with its length in counts.
struct TimedTrack {
    CmdList records;
    TrackTotals totals;
};

// Fills `track` (which may hold an earlier track's list: its storage is
// reused) with track `trk`, reporting through `diag`.
using PrepareTrack = std::function<void(int trk, TimedTrack& track, Diagnostics& diag)>;
// Writes track `trk` as prepared, or null for a track that
// `TrackStages::prepared` leaves out (which may still write, a bank line say).
using WriteTrack = std::function<void(int trk, TimedTrack* track)>;

struct TrackStages {
    std::function<bool(int trk)> prepared;
    PrepareTrack prepare;
    WriteTrack write;
};

// Runs the stages of tracks 0 to `count` - 1 in order: `prepare` on a second
// thread, in track order, one track ahead of `write`; `diag` is the writing's
// and receives every report of the preparations before the writing of their
// track. An exception of either stage ends the run of both and is passed on.
void compileTracks(int count, const TrackStages& stages, Diagnostics& diag);

} // namespace velmoc
