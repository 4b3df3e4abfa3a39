#include "pipeline/track_loop.h"

#include "compiler/track_pipeline.h"
#include "pipeline/song_header.h"

namespace velmoc {

void compileTrackList(const Profile& p, Writer& out, TrackRun& run, const CompiledTracks& compiled,
                      const char* score) {
    TrackStages stages;
    stages.prepared = [&compiled](int trk) { return compiled[trk] != 0; };
    stages.analyse = [&p, score, &run](int trk, AnalysedTrack& work, int32_t octave,
                                       Diagnostics& diag) {
        return p.analyseTrack(trk, work, octave, score, run, diag);
    };
    stages.finish = [&p, score, &run](int, AnalysedTrack& work, TimedTrack& timed,
                                      Diagnostics& diag) {
        timed.totals = p.finishTrack(work, timed.records, score, run, diag);
    };
    stages.write = [&p, &out, &run, &compiled](int trk, TimedTrack* timed) {
        placeTrackBank(out, trk, compiled, run.banks, run.diag);
        if (timed != nullptr) {
            p.writeTrack(out, trk, timed->records, timed->totals, run);
        }
    };
    compileTracks(p.tracks.count(), stages, run.diag);
}

} // namespace velmoc
