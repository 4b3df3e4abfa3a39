/*
 * Checks how the records of a track get their frame positions and how lengths in frames are split
 * and written. Tests build a track by hand, let timeTrack fill in frm and lfrm, then compare
 * positions, totals and console text. A whole note has 192 counts, and at the starting tempo 48
 * counts last 30 frames, or 0.625 frames a count. timeTrack changes the list it is given, so tests
 * that also ask for the state at the end keep an untimed copy for the helpers.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/writer.h"
#include "compiler/command.h"
#include "compiler/emitter.h"
#include "compiler/timing.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using test::rec;

// Closes the records with the end marker at which timing stops; once timed, its frm tells where
// the track ends.
RecordList track(std::initializer_list<CommandRecord> records) {
    RecordList list(records);
    CommandRecord end = rec(CMD_END);
    end.line = 0;
    list.push_back(end);
    return list;
}

// The start frame of each record, the end marker's included, so the result is one longer than the
// records given to track.
std::vector<int> framePositions(const RecordList& list) {
    std::vector<int> frames;
    for (const CommandRecord& c : list) {
        frames.push_back(c.frm);
    }
    return frames;
}

// A track (not yet timed) followed by one quarter note, timed, so that what
// the timing holds at the end of the track shows in the positions of that
// note.
constexpr double QUARTER = 48;
RecordList withQuarterAfter(const RecordList& untimed) {
    // The last record must be the end marker: it is taken off here and put back behind the added
    // note, which would otherwise lie beyond the end and not be timed.
    RecordList list(untimed.begin(), untimed.end() - 1);
    list.push_back(rec(0, QUARTER));
    list.push_back(untimed.back());
    test::Console console;
    timeTrack(list, console.diag);
    return list;
}

// Frames per count in force at the end of a track.
double tbaseAtEnd(const RecordList& untimed) {
    const RecordList list = withQuarterAfter(untimed);
    // The note starts at the last record but one and stops at the end marker, so 60 frames between
    // them give 60 / 48 = 1.25. Positions are whole frames, so the result is exact only if the
    // quarter note lasts a whole number of frames.
    return (list.back().frm - list[list.size() - 2].frm) / QUARTER;
}

// 1 once the loop point has been passed by the end of a track: what
// follows then counts from the loop point as well.
int loopFlagAtEnd(const RecordList& untimed) {
    const RecordList list = withQuarterAfter(untimed);
    // Without a loop point lfrm stays 0 on both records; after one, it grows by the length of the
    // added note.
    return list.back().lfrm > list[list.size() - 2].lfrm ? 1 : 0;
}

// Every test reports into a console of its own.
class TimingTest : public ::testing::Test {
  protected:
    test::Console console_;
};

TEST_F(TimingTest, Double2IntRoundsHalfUpAndSaturates) {
    EXPECT_EQ(roundToInt(100.5), 101);
    EXPECT_EQ(roundToInt(100.4), 100);
    EXPECT_EQ(roundToInt(0.0), 0);
    EXPECT_EQ(roundToInt(-0.7), 0); // truncation toward zero after adding the half
    // Values beyond int stop at its limits and NaN gives 0; a plain cast of these would be
    // undefined behaviour.
    EXPECT_EQ(roundToInt(1e300), INT_MAX);
    EXPECT_EQ(roundToInt(-1e300), INT_MIN);
    EXPECT_EQ(roundToInt(std::nan("")), 0);
}

TEST_F(TimingTest, GateSplitsANote) {
    struct Case {
        int delta;
        GateSetting q;
        int gate;
    };
    // The gate is delta * rate / 8 + adjust, kept between 1 and delta, and 0 for a note of no
    // length. For example, 30 * 7 / 8 is 26, plus 5 is 31, held at 30. Multiplying comes first: 7
    // * 4 / 8 is 3, while 7 / 8 would already be 0. INT_MAX * 8 wraps to -8, which gives -1 and is
    // raised to 1.
    const Case cases[] = {
        {30, {8, 0}, 30},      {30, {4, 0}, 15},     {30, {8, -40}, 1}, {30, {7, 5}, 30},
        {30, {0, 0}, 1},       {0, {4, 0}, 0},       {7, {4, 0}, 3},    {30, {1, 2}, 5},
        {30, {8, INT_MIN}, 1}, {INT_MAX, {8, 0}, 1}, // the product wraps as 32-bit arithmetic would
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gateFrames(c.delta, c.q), c.gate)
            << c.delta << " q" << c.q.rate << "," << c.q.adjust;
    }
}

TEST_F(TimingTest, LengthsAboveAByteContinueInPairs) {
    struct Case {
        int len;
        const char* text;
    };
    // Each full 255 is followed by the opcode and the next piece: 600 is 255 + 255 + 90, so $f4
    // stands between $ff, $ff and $5a. Exactly 255 fits one byte and needs no continuation. The
    // 256 case passes OP_REST, hence $fc in place of $f4.
    const Case cases[] = {
        {600, "\tdb\t$ff,$f4,$ff,$f4,$5a"},
        {255, "\tdb\t$ff"},
        {256, "\tdb\t$ff,$fc,$01"},
        {1, "\tdb\t$01"},
    };
    for (const Case& c : cases) {
        const std::string text = test::written([&](Writer& out) {
            Emitter em(out, console_.diag, 0);
            em.mml_file_name = "t.mml";
            putLengthAndWait(em, c.len == 256 ? OP_REST : OP_WAIT, c.len, rec(0));
        });
        EXPECT_EQ(text, c.text) << c.len;
    }
}

TEST_F(TimingTest, ZeroAndNegativeLengthsWriteNothing) {
    std::string text;
    Writer out(text);
    Emitter em(out, console_.diag, 0);
    em.mml_file_name = "t.mml";
    CommandRecord at = rec(0);
    at.line = 12;
    putLengthAndWait(em, OP_WAIT, 0, at);
    // A zero length is only a warning, so the error flag is still clear; the negative length below
    // sets it.
    EXPECT_EQ(console_.diag.error_reported, 0);
    putLengthAndWait(em, OP_WAIT, -3, at);
    EXPECT_EQ(console_.text,
              "Warning: t.mml     12: frame length is 0\n"
              "Error  : t.mml     12: Frame length is negative value (unexpected error)\n");
    EXPECT_EQ(console_.diag.error_reported, 1);
    EXPECT_EQ(text, "");
}

TEST_F(TimingTest, FramePositionsRoundFromTheExactTime) {
    RecordList list = track({rec(0, 25), rec(2, 25), rec(4, 25), rec(5, 25), rec(7, 25)});
    const TrackTotals totals = timeTrack(list, console_.diag);
    // Each note lasts 15.625 frames, and positions round the running sum: 15.625, 31.25, 46.875,
    // 62.5 and 78.125. Adding up notes already rounded to 16 would end at 80 instead of 78.
    EXPECT_EQ(framePositions(list), (std::vector<int>{0, 16, 31, 47, 63, 78}));
    EXPECT_DOUBLE_EQ(totals.count, 125);
    EXPECT_EQ(list.back().lfrm, 0);
}

TEST_F(TimingTest, TempoChangesKeepThePositionWhereItIs) {
    RecordList list =
        track({rec(0, 48), rec(CMD_TEMPO, 0, 150), rec(0, 48), rec(CMD_TEMPO_FRAMES, 0, 1, 240),
               rec(0, 48), rec(CMD_IGNORE), rec(0, 48)});
    const RecordList untimed = list;
    timeTrack(list, console_.diag);
    // Tempo records take no time, so each shares its position with the note after it. The four
    // notes last 30 frames at the start, 24 at tempo 150, then 60 and 60 at 240 frames per 192
    // counts; the ignored record changes nothing.
    EXPECT_EQ(framePositions(list), (std::vector<int>{0, 30, 30, 54, 54, 114, 114, 174}));
    EXPECT_DOUBLE_EQ(tbaseAtEnd(untimed), 240.0 / 192.0);
}

TEST_F(TimingTest, TempoInFramesTakesTheWholeProduct) {
    // 65536 * 65536 frames per whole note does not fit 32 bits.
    RecordList list = track({rec(CMD_TEMPO_FRAMES, 0, 65536, 65536), rec(0, 0.5)});
    const RecordList untimed = list;
    timeTrack(list, console_.diag);
    // Wrapped to 32 bits the product would be 0 and the track would stand still. Half a count at
    // the full value is about 11184810.67 frames, which rounds to 11184811.
    EXPECT_DOUBLE_EQ(tbaseAtEnd(untimed), 4294967296.0 / 192.0);
    EXPECT_EQ(list.back().frm, roundToInt(4294967296.0 / 384.0));
}

TEST_F(TimingTest, LoopPointStartsTheLoopCounts) {
    RecordList list = track({rec(0, 48), rec(CMD_LOOP_POINT), rec(0, 24), rec(CMD_REST, 24)});
    const RecordList untimed = list;
    const TrackTotals totals = timeTrack(list, console_.diag);
    const CommandRecord& end = list.back();
    EXPECT_DOUBLE_EQ(totals.count, 96);
    EXPECT_EQ(end.frm, 60);
    EXPECT_DOUBLE_EQ(totals.loop_count, 48);
    // The 24-count note and the 24-count rest after the loop point last 15 frames each, while frm
    // goes on counting from the start of the track and reaches 60.
    EXPECT_EQ(end.lfrm, 30);
    EXPECT_EQ(list[1].lfrm, 0);
    EXPECT_EQ(list[2].lfrm, 0);
    EXPECT_EQ(list[3].lfrm, 15);
    EXPECT_EQ(loopFlagAtEnd(untimed), 1);
}

TEST_F(TimingTest, DriverRepeatTimesEveryPassFromItsStart) {
    // Three passes of 15.625 frames: 16 each, 48 in all, while the exact end is 47.
    RecordList list = track(
        {rec(CMD_DRIVER_REPEAT_START), rec(0, 25), rec(CMD_DRIVER_REPEAT_END, 0, 3), rec(2, 25)});
    const TrackTotals totals = timeTrack(list, console_.diag);
    EXPECT_EQ(console_.text, "");
    // The record after the repeat starts at 48, where the written passes end, but the exact time
    // runs on beneath from 46.875. The last note therefore ends at 62.5, rounded to 63, and the
    // extra frame is taken back.
    EXPECT_EQ(framePositions(list), (std::vector<int>{0, 0, 16, 48, 63}));
    EXPECT_DOUBLE_EQ(totals.count, 100);
}

TEST_F(TimingTest, EscapeEndsTheLastPass) {
    struct Case {
        std::initializer_list<CommandRecord> body;
        double counts;
        int frames;
    };
    // With three passes, what stands before the escape sounds three times and what follows it
    // twice: 3 * 48 + 2 * 24 = 192 counts, or 120 frames. An escape at the very start leaves two
    // whole passes, and one at the very end changes nothing.
    const Case cases[] = {
        {{rec(0, 48)}, 144, 90},
        {{rec(0, 48), rec(CMD_DRIVER_REPEAT_ESCAPE)}, 144, 90},
        {{rec(CMD_DRIVER_REPEAT_ESCAPE), rec(0, 48)}, 96, 60},
        {{rec(0, 48), rec(CMD_DRIVER_REPEAT_ESCAPE), rec(2, 24)}, 192, 120},
    };
    for (const Case& c : cases) {
        RecordList list{rec(CMD_DRIVER_REPEAT_START)};
        list.insert(list.end(), c.body.begin(), c.body.end());
        list.push_back(rec(CMD_DRIVER_REPEAT_END, 0, 3));
        list.push_back(rec(CMD_END));
        const TrackTotals totals = timeTrack(list, console_.diag);
        EXPECT_DOUBLE_EQ(totals.count, c.counts);
        EXPECT_EQ(list.back().frm, c.frames);
    }
}

TEST_F(TimingTest, LoopPointInsideADriverRepeatCountsTheLaterPasses) {
    RecordList list = track({rec(CMD_DRIVER_REPEAT_START), rec(0, 48), rec(CMD_LOOP_POINT),
                             rec(2, 48), rec(CMD_DRIVER_REPEAT_END, 0, 3)});
    const TrackTotals totals = timeTrack(list, console_.diag);
    EXPECT_DOUBLE_EQ(totals.count, 288);
    // The first pass adds just the 48 counts after the loop point, the two later passes add their
    // full 96. These 240 counts at 0.625 make the 150 frames below.
    EXPECT_DOUBLE_EQ(totals.loop_count, 48 + 96 + 96);
    EXPECT_EQ(list.back().lfrm, 150);
}

TEST_F(TimingTest, TempoChangeInsideADriverRepeat) {
    RecordList list = track({rec(CMD_DRIVER_REPEAT_START), rec(0, 48), rec(CMD_TEMPO, 0, 150),
                             rec(2, 48), rec(CMD_DRIVER_REPEAT_END, 0, 2), rec(4, 48)});
    timeTrack(list, console_.diag);
    EXPECT_EQ(console_.text, "");
    // The first pass takes 30 + 24 = 54 frames. The second takes 54 again, ending at 108, although
    // the tempo by then is 150: a pass repeats the frames of the first. The note after the repeat
    // lasts 24 frames at the new tempo.
    EXPECT_EQ(framePositions(list), (std::vector<int>{0, 0, 30, 30, 54, 108, 132}));
}

TEST_F(TimingTest, DriftOfThreeFramesIsReportedAtTheRepeatEnd) {
    // 15.4 frames a pass are written as 15.
    for (int passes : {5, 7}) {
        RecordList list = track(
            {rec(CMD_DRIVER_REPEAT_START), rec(0, 24.64), rec(CMD_DRIVER_REPEAT_END, 0, passes)});
        // A line of its own shows that the warning names the repeat end and not the start or the
        // note.
        list[2].line = 4;
        test::Console console;
        timeTrack(list, console.diag);
        // Five passes are exactly 77 frames against 75 written, a drift of 2 that goes unreported.
        // Seven are 107.8 against 105, which rounds to a drift of 3 and brings the warning.
        EXPECT_EQ(console.text,
                  passes == 5 ? "" : "Warning: t.mml      4: Repeat2 frame error over 3 frames\n");
        EXPECT_EQ(list.back().frm, 15 * passes);
    }
}

TEST_F(TimingTest, UnclosedRepeatStopsAtTheEnd) {
    RecordList list = track({rec(CMD_DRIVER_REPEAT_START), rec(0, 48)});
    CommandRecord beyond = rec(0, 48);
    list.push_back(beyond); // never reached
    const TrackTotals totals = timeTrack(list, console_.diag);
    EXPECT_EQ(list[2].frm, 30);
    EXPECT_DOUBLE_EQ(totals.count, 48);
    // Its position keeps the initial 0, as timing ended at the marker before it.
    EXPECT_EQ(list[3].frm, 0);
}

TEST_F(TimingTest, DurationTakesTiesAndSlurs) {
    RecordList list = track({rec(0, 48), rec(CMD_TIE, 48), rec(CMD_SLUR), rec(2, 48),
                             rec(CMD_TIE, 24), rec(4, 48), rec(CMD_SLUR)});
    // The durations below come out in frames, so the track has to be timed first.
    timeTrack(list, console_.diag);
    int delta = 0;
    const CommandRecord* next = durationWithTies(&list[0], delta, 1);
    // Note, tie, slurred note and its tie give 30 + 30 + 30 + 15 frames. The returned record is
    // the first one not joined, where a caller would go on.
    EXPECT_EQ(delta, 105);
    EXPECT_EQ(next, &list[5]);
    // A rest is not joined by a slur.
    next = durationWithTies(&list[0], delta, 0);
    EXPECT_EQ(delta, 60);
    EXPECT_EQ(next, &list[2]);
    // A slur at the end joins nothing.
    next = durationWithTies(&list[5], delta, 1);
    EXPECT_EQ(delta, 30);
    // The trailing slur adds no time but is still passed over, so the result is the end marker and
    // not the slur.
    EXPECT_EQ(next, &list[7]);
}

} // namespace
} // namespace velmoc
