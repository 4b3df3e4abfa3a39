/*
 * Takes tracks through their stages one at a time, in index order, reusing the same two buffers.
 */
#include "compiler/track_loop.h"

namespace velmoc {

void compileTracks(int count, const TrackStages& stages) {
    AnalysedTrack work;
    TimedTrack timed;
    int32_t octave = 0;
    for (int trk = 0; trk < count; ++trk) {
        if (!stages.prepared(trk)) {
            stages.write(trk, nullptr);
            continue;
        }
        // Unprepared tracks leave the octave untouched for the next analysed one.
        octave = stages.analyse(trk, work, octave);
        stages.finish(trk, work, timed);
        stages.write(trk, &timed);
    }
}

} // namespace velmoc
