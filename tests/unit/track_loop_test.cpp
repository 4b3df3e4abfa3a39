#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline/track_loop.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

// Track stages that report as they go: each analysis reports one warning
// naming its track at line 1 and leaves one record whose line is the track;
// each expansion reports one warning at line 500 + track and passes the
// record on; each writing reports one error at line 1000 + track and notes
// what it was given in `written`.
struct Recorder {
    test::Console console;
    std::string written;

    TrackStages stages(bool (*prepared)(int)) {
        TrackStages s;
        s.prepared = prepared;
        s.analyse = [this](int trk, AnalysedTrack& work, int32_t octave) {
            console.diag.reportWarning(WARN_UNUSE_COMMAND, trackName(trk), 1);
            CommandRecord rec;
            rec.line = trk;
            work.records.assign(1, rec);
            return octave;
        };
        s.finish = [this](int trk, AnalysedTrack& work, TimedTrack& track) {
            console.diag.reportWarning(WARN_UNUSE_COMMAND, trackName(trk), 500 + trk);
            track.records = work.records;
            work.records.clear();
        };
        s.write = [this](int trk, TimedTrack* track) {
            console.diag.reportError(ERR_COMMAND_NOT_DEFINED, trackName(trk), 1000 + trk);
            written += track == nullptr ? "-" : std::to_string(track->records[0].line);
            written += ' ';
        };
        return s;
    }
    static const char* trackName(int trk) {
        static const char* const names[] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"};
        return names[trk];
    }
};

bool everyTrack(int) {
    return true;
}
bool evenTracks(int trk) {
    return trk % 2 == 0;
}

// What the console holds once the tracks are compiled: each track's analysis
// and expansion reports (when it is prepared), then its writing's.
std::string inOrder(int count, bool (*prepared)(int)) {
    std::string text;
    char line[128];
    for (int trk = 0; trk < count; ++trk) {
        const char* name = Recorder::trackName(trk);
        if (prepared(trk)) {
            for (const int at : {1, 500 + trk}) {
                std::snprintf(line, sizeof line, "Warning: %s %6d: %s\n", name, at,
                              WARNING_MESSAGES[WARN_UNUSE_COMMAND].english);
                text += line;
            }
        }
        std::snprintf(line, sizeof line, "Error  : %s %6d: %s\n", name, 1000 + trk,
                      ERROR_MESSAGES[ERR_COMMAND_NOT_DEFINED].english);
        text += line;
    }
    return text;
}

TEST(TrackLoop, ReportsAndRecordsComeInTrackOrder) {
    for (bool (*prepared)(int) : {everyTrack, evenTracks}) {
        Recorder r;
        compileTracks(8, r.stages(prepared));
        EXPECT_EQ(r.console.text, inOrder(8, prepared));
        EXPECT_EQ(r.written, prepared == everyTrack ? "0 1 2 3 4 5 6 7 " : "0 - 2 - 4 - 6 - ");
        EXPECT_EQ(r.console.diag.error_reported, 1);
    }
}

TEST(TrackLoop, AFailureOfAnyStageEndsTheLoopAndIsPassedOn) {
    for (int failing : {0, 3}) {
        for (int stage = 0; stage < 3; ++stage) {
            Recorder r;
            TrackStages s = r.stages(everyTrack);
            const TrackStages plain = s;
            s.analyse = [&](int trk, AnalysedTrack& work, int32_t octave) {
                if (stage == 0 && trk == failing) {
                    throw std::bad_alloc();
                }
                return plain.analyse(trk, work, octave);
            };
            s.finish = [&](int trk, AnalysedTrack& work, TimedTrack& track) {
                if (stage == 1 && trk == failing) {
                    throw std::bad_alloc();
                }
                plain.finish(trk, work, track);
            };
            s.write = [&](int trk, TimedTrack* track) {
                if (stage == 2 && trk == failing) {
                    throw std::bad_alloc();
                }
                plain.write(trk, track);
            };
            EXPECT_THROW(compileTracks(6, s), std::bad_alloc);
            // Every track before the failing one was written, and nothing after.
            EXPECT_EQ(r.written.size(), static_cast<size_t>(failing) * 2) << stage;
        }
    }
}

// Each track's analysis starts from the octave the track before ended at,
// the first from octave 0; a track left out passes the octave on unchanged.
TEST(TrackLoop, EveryTrackStartsFromTheOctaveTheTrackBeforeEndedAt) {
    // Track t ends at octave 10 * t when t is a multiple of 3, one above
    // where it started otherwise; tracks 4 and 5 are left out.
    std::vector<int32_t> started;
    TrackStages s;
    s.prepared = [](int trk) { return trk != 4 && trk != 5; };
    s.analyse = [&started](int trk, AnalysedTrack&, int32_t octave) {
        started.push_back(octave);
        return trk % 3 == 0 ? 10 * trk : octave + 1;
    };
    s.finish = [](int, AnalysedTrack&, TimedTrack&) {};
    s.write = [](int, TimedTrack*) {};
    compileTracks(9, s);
    // Tracks 0, 1, 2, 3, 6, 7, 8.
    EXPECT_EQ(started, (std::vector<int32_t>{0, 0, 1, 2, 30, 60, 61}));
}

} // namespace
} // namespace velmoc
