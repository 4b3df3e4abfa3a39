// The track loop of both programs: each track the song compiles is analysed
// from the octave the track before ended at, expanded, timed and written
// (on the bank "#SETBANK" chose for it) before the next one begins, so that
// its reports print as they are made.
#pragma once

#include <cstdint>
#include <functional>

#include "base/writer.h"
#include "compiler/generator.h"
#include "profile/profile.h"

namespace velmoc {

// What compiling one track takes, stage by stage. The lists a stage fills
// still hold the track before's records: their storage is reused.
struct TrackStages {
    // Whether track `trk` has records to prepare.
    std::function<bool(int trk)> prepared;
    // Fills `work` with the analysed records of track `trk`, starting from
    // `octave`, and returns the octave the track ends at.
    std::function<int32_t(int trk, AnalysedTrack& work, int32_t octave)> analyse;
    // Expands and times the analysed records of track `trk` into `track`.
    std::function<void(int trk, AnalysedTrack& work, TimedTrack& track)> finish;
    // Writes track `trk` as prepared, or null for a track that `prepared`
    // leaves out or that was refused as too long (which may still write, a
    // bank line say).
    std::function<void(int trk, TimedTrack* track)> write;
};

// Compiles tracks 0 to `count` - 1 in order, the first from octave 0. An
// exception of any stage ends the loop and is passed on.
void compileTracks(int count, const TrackStages& stages);

// Compiles the tracks of `compiled` from the lines of `run` (read from
// `score`) as `profile` says, into `out`.
void compileTrackList(const Profile& profile, Writer& out, TrackRun& run,
                      const CompiledTracks& compiled, const char* score);

} // namespace velmoc
