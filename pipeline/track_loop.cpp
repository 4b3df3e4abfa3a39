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
        octave = stages.analyse(trk, work, octave);
        stages.finish(trk, work, timed);
        stages.write(trk, &timed);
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
        timed.totals = p.finishTrack(work, timed.records, score, run);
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
