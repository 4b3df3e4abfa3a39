#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "compiler/track_pipeline.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

// Track stages that report as they go: each analysis reports
// `prepare_reports` warnings naming its track (line = report number) and
// leaves one record whose line is the track; each expansion reports one
// warning at line 500 + track and passes the record on; each writing reports
// one error at line 1000 + track and notes what it was given in `written`.
struct Recorder {
    test::Console console;
    std::string written;
    int prepare_reports = 1;

    TrackStages stages(bool (*prepared)(int)) {
        TrackStages s;
        s.prepared = prepared;
        s.analyse = [this](int trk, AnalysedTrack& work, int32_t octave, Diagnostics& diag) {
            work.records.clear();
            for (int i = 1; i <= prepare_reports; ++i) {
                diag.dispWarning(WARN_UNUSE_COMMAND, trackName(trk), i);
            }
            CMD rec;
            rec.line = trk;
            work.records.push_back(rec);
            return OctaveCarry{octave, false, false};
        };
        s.finish = [](int trk, AnalysedTrack& work, TimedTrack& track, Diagnostics& diag) {
            diag.dispWarning(WARN_UNUSE_COMMAND, trackName(trk), 500 + trk);
            track.records = work.records;
            work.records.clear();
        };
        s.write = [this](int trk, TimedTrack* track) {
            console.diag.dispError(ERR_COMMAND_NOT_DEFINED, trackName(trk), 1000 + trk);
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

// What the console of tracks compiled one after the other holds.
std::string inOrder(int count, int prepare_reports, bool (*prepared)(int)) {
    std::string text;
    for (int trk = 0; trk < count; ++trk) {
        const std::string name = Recorder::trackName(trk);
        if (prepared(trk)) {
            for (int i = 1; i <= prepare_reports + 1; ++i) {
                char line[128];
                std::snprintf(line, sizeof line, "Warning: %s %6d: %s\n", name.c_str(),
                              i <= prepare_reports ? i : 500 + trk,
                              WarningMessage[WARN_UNUSE_COMMAND].english);
                text += line;
            }
        }
        char line[128];
        std::snprintf(line, sizeof line, "Error  : %s %6d: %s\n", name.c_str(), 1000 + trk,
                      ErrorlMessage[ERR_COMMAND_NOT_DEFINED].english);
        text += line;
    }
    return text;
}

TEST(TrackPipeline, ReportsAndRecordsComeInTrackOrder) {
    for (bool (*prepared)(int) : {everyTrack, evenTracks}) {
        Recorder r;
        compileTracks(8, r.stages(prepared), r.console.diag);
        EXPECT_EQ(r.console.text, inOrder(8, 1, prepared));
        EXPECT_EQ(r.written, prepared == everyTrack ? "0 1 2 3 4 5 6 7 " : "0 - 2 - 4 - 6 - ");
        EXPECT_EQ(r.console.diag.error_flag, 1);
    }
}

TEST(TrackPipeline, ErrorsOfAPreparationFailTheRun) {
    Recorder r;
    TrackStages s = r.stages(everyTrack);
    s.write = [](int, TimedTrack*) {};
    for (int stage = 0; stage < 2; ++stage) {
        auto report = [](int trk, Diagnostics& diag) {
            if (trk == 2) {
                diag.dispError(ERR_COMMAND_NOT_DEFINED, "t2", 1);
            }
        };
        s.analyse = [&](int trk, AnalysedTrack&, int32_t, Diagnostics& diag) {
            if (stage == 0) {
                report(trk, diag);
            }
            return OctaveCarry{};
        };
        s.finish = [&](int trk, AnalysedTrack&, TimedTrack&, Diagnostics& diag) {
            if (stage == 1) {
                report(trk, diag);
            }
        };
        test::Console console;
        compileTracks(4, s, console.diag);
        EXPECT_EQ(console.diag.error_flag, 1) << stage;
    }
}

// A preparation that reports far more than is held at once still prints
// every report in its place.
TEST(TrackPipeline, ManyReportsOfOneTrackStayInOrder) {
    Recorder r;
    r.prepare_reports = 40000; // about 3 MB of reports a track
    compileTracks(3, r.stages(everyTrack), r.console.diag);
    EXPECT_TRUE(r.console.text == inOrder(3, 40000, everyTrack));
}

TEST(TrackPipeline, AFailureOfAnyStageEndsTheRunAndIsPassedOn) {
    for (int failing : {0, 3}) {
        for (int stage = 0; stage < 2; ++stage) {
            Recorder r;
            TrackStages s = r.stages(everyTrack);
            const auto analyse = s.analyse;
            const auto finish = s.finish;
            s.analyse = [&](int trk, AnalysedTrack& work, int32_t octave, Diagnostics& diag) {
                const OctaveCarry carry = analyse(trk, work, octave, diag);
                if (stage == 0 && trk == failing) {
                    throw std::bad_alloc();
                }
                return carry;
            };
            s.finish = [&](int trk, AnalysedTrack& work, TimedTrack& track, Diagnostics& diag) {
                if (stage == 1 && trk == failing) {
                    throw std::bad_alloc();
                }
                finish(trk, work, track, diag);
            };
            EXPECT_THROW(compileTracks(6, s, r.console.diag), std::bad_alloc);
            EXPECT_EQ(r.written.size(), static_cast<size_t>(failing) * 2);
        }

        Recorder w;
        TrackStages t = w.stages(everyTrack);
        t.write = [failing](int trk, TimedTrack*) {
            if (trk == failing) {
                throw std::runtime_error("write");
            }
        };
        EXPECT_THROW(compileTracks(6, t, w.console.diag), std::runtime_error);
    }
}

// Each track's analysis is told the octave the track before ended at,
// whether it was analysed at the same time (from a guess) or not: a track
// that read its starting octave is analysed again from the right one, with
// its reports as that analysis makes them; one that set its own octave first,
// or never read it, is kept.
TEST(TrackPipeline, EveryTrackStartsFromTheOctaveTheTrackBeforeEndedAt) {
    // Track t sets its octave to 10 * t when t is a multiple of 3; otherwise,
    // when t is odd, it reads the octave it started from (reporting it and
    // keeping it in its one record) and steps it up by one; other tracks
    // leave the octave as it was and keep -1.
    constexpr int TRACKS = 12;
    std::vector<int32_t> expected;
    int32_t octave = 5;
    for (int trk = 0; trk < TRACKS; ++trk) {
        const bool reads = trk % 3 != 0 && trk % 2 == 1;
        expected.push_back(reads ? octave : -1);
        if (trk % 3 == 0) {
            octave = 10 * trk;
        } else if (reads) {
            ++octave;
        }
    }
    std::string reports;
    for (const int32_t start : expected) {
        if (start >= 0) {
            char line[128];
            std::snprintf(line, sizeof line, "Warning: start %6d: %s\n", start,
                          WarningMessage[WARN_UNUSE_COMMAND].english);
            reports += line;
        }
    }
    for (int round = 0; round < 20; ++round) {
        test::Console console;
        std::vector<int32_t> kept;
        TrackStages s;
        s.prepared = everyTrack;
        s.first_octave = 5;
        s.analyse = [](int trk, AnalysedTrack& work, int32_t start, Diagnostics& diag) {
            CMD rec;
            rec.line = -1;
            OctaveCarry carry{start, false, false};
            if (trk % 3 == 0) {
                // Slow, so that the next track is analysed from a guess.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                carry = OctaveCarry{10 * trk, true, false};
            } else if (trk % 2 == 1) {
                diag.dispWarning(WARN_UNUSE_COMMAND, "start", start);
                rec.line = start;
                carry = OctaveCarry{start + 1, false, true};
            }
            work.records.assign(1, rec);
            return carry;
        };
        s.finish = [](int, AnalysedTrack& work, TimedTrack& track, Diagnostics&) {
            track.records = work.records;
        };
        s.write = [&kept](int, TimedTrack* track) { kept.push_back(track->records[0].line); };
        compileTracks(TRACKS, s, console.diag);
        ASSERT_EQ(kept, expected) << round;
        ASSERT_EQ(console.text, reports) << round;
    }
}

} // namespace
} // namespace velmoc
