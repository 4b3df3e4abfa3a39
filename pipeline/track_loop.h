// The track loop of both programs: every track the song compiles is
// analysed, expanded, timed and written in track order, each on the bank
// "#SETBANK" chose for it.
#pragma once

#include "base/writer.h"
#include "compiler/generator.h"
#include "profile/profile.h"

namespace velmoc {

// Compiles the tracks of `compiled` from the lines of `run` (read from
// `score`) as `profile` says, into `out`.
void compileTrackList(const Profile& profile, Writer& out, TrackRun& run,
                      const CompiledTracks& compiled, const char* score);

} // namespace velmoc
