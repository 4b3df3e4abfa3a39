/*
 * Takes the tracks one by one through analysis, expansion, timing and writing. compileTracks holds
 * just the order and the skipping, and compileTrackList supplies the stages as callbacks bound to
 * the profile, the output and the run. Whatever happens to a track, `write` is called once for it.
 */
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
        // The octave has been taken over by now, so a refused track still hands its own on; a
        // track that is not prepared leaves it unchanged.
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
    // The callbacks hold references to this call's arguments, so `stages` must not outlive it.
    TrackStages stages;
    stages.prepared = [&compiled](int trk) { return compiled[trk] != 0; };
    stages.analyse = [&p, score, &run](int trk, AnalysedTrack& work, int32_t octave) {
        Analysis an;
        an.octave = octave;
        work.records.clear();
        const bool complete =
            analyzeTrackLines(p.commands, trk, work.records, run.lines, an, run.song, run.diag);
        endAnalysedTrack(work, complete, score, p.expansion);
        return an.octave;
    };
    stages.finish = [&p, score, &run](int, AnalysedTrack& work, TimedTrack& timed) {
        expandAnalysedTrack(timed, work, score, p.expansion, run.pass_reports, run.diag);
        timed.totals = timed.refused ? TrackTotals{} : p.timeTrack(timed.records, run.diag);
    };
    stages.write = [&p, &out, &run, &compiled](int trk, TimedTrack* timed) {
        // This comes before the null check because a setbank for a track that is not compiled
        // still has to be reported, and before the data because the bank line must precede it.
        placeTrackBank(out, trk, compiled, run.banks, run.diag);
        if (timed != nullptr) {
            p.writeTrack(out, trk, timed->records, timed->totals, run);
        }
    };
    compileTracks(p.tracks.count(), stages);
}

} // namespace velmoc
