#include "pipeline/track_loop.h"

#include "pipeline/song_header.h"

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
        // A track refused as too long goes no further.
        octave = stages.analyse(trk, work, octave);
        if (work.refused) {
            stages.write(trk, nullptr);
            continue;
        }
        stages.finish(trk, work, timed);
        stages.write(trk, timed.refused ? nullptr : &timed);
    }
}

void compileTrackList(const Profile& p, Writer& out, TrackRun& run, const CompiledTracks& compiled,
                      const char* score) {
    TrackStages stages;
    stages.prepared = [&compiled](int trk) { return compiled[trk] != 0; };
    stages.analyse = [&p, score, &run](int trk, AnalysedTrack& work, int32_t octave) {
        return p.analyseTrack(trk, work, octave, score, run);
    };
    stages.finish = [&p, score, &run](int, AnalysedTrack& work, TimedTrack& timed) {
        p.finishTrack(work, timed, score, run);
    };
    stages.write = [&p, &out, &run, &compiled](int trk, TimedTrack* timed) {
        placeTrackBank(out, trk, compiled, run.banks, run.diag);
        if (timed != nullptr) {
            p.writeTrack(out, trk, timed->records, timed->totals, run);
        }
    };
    compileTracks(p.tracks.count(), stages);
}

} // namespace velmoc
