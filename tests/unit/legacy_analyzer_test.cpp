/*
 * Checks how legacy score text is turned into command records, and which errors and warnings it
 * gives. A test lays out source lines in a hand-made line table, has the fixture analyze them for
 * one track, and compares the records as compact text and the console output as whole messages.
 * The analysis state belongs to the fixture and carries over from call to call within a test, so
 * octave, tempo and volume left by one score affect the next unless the test resets them. Draining
 * the messages after a check keeps the next comparison to its own output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "compiler/legacy_analyzer.h"
#include "compiler/legacy_command.h"
#include "source/classifier.h"
#include "source/reader.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

const char* const FILE_NAME = "song.mml";
constexpr int TRACK_A = 0;
// Track numbers here are the legacy ones, where P is 6 and W is 13.
constexpr int TRACK_P_INDEX = 6;
// A note code is the internal octave times 16 plus the semitone, so c in o4 is 3 * 16 = 48 and the
// b above it is 48 + 11 = 59.
constexpr int32_t OCTAVE_4 = 3; // internal octave of "o4"

// A line table made by hand as the reader makes one (record 0 holds the
// text, cut into lines): each line a track line of one track set.
class Table {
  public:
    Table(const char* file, std::initializer_list<std::pair<uint32_t, std::string>> lines) {
        lines_.resize(lines.size() + 1);
        lines_[0].filename = file;
        lines_[0].line = static_cast<int>(lines.size());
        // Offsets are collected first and turned into pointers after the loop, since appending to
        // text_ can move its buffer and leave earlier pointers dangling.
        std::vector<size_t> starts;
        for (const auto& line : lines) {
            starts.push_back(text_.size());
            text_ += line.second;
            text_ += '\0';
        }
        lines_[0].str = text_.data();
        int i = 0;
        for (const auto& [tracks, text] : lines) {
            LineRecord& l = lines_[++i];
            l.filename = file;
            l.line = i;
            l.status = STATUS_TRACK;
            l.param = static_cast<int>(tracks);
            l.str = text_.data() + starts[static_cast<size_t>(i - 1)];
        }
    }
    // The records point into text_, so a copied table would still refer to the text of the one it
    // came from.
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    LineRecord* line_table() { return lines_.data(); }
    // Makes line `i` an include line of `inner`.
    void include(int i, Table& inner) {
        // `i` counts from 1, as source lines do. Only a pointer to the inner table's head record
        // is kept, so `inner` must outlive the analysis.
        lines_[i].status = STATUS_INCLUDE;
        lines_[i].inc_ptr = inner.line_table();
    }

  private:
    std::string text_;
    std::vector<LineRecord> lines_;
};

// The mask form in which a line names its tracks; combine bits with | for a line that belongs to
// several.
uint32_t bit(int trk) {
    return 1u << trk;
}

// Tells describe how many parameters to print for a code. A code left to the default prints
// without them, so a wrong parameter would go unnoticed; a new command that takes values needs a
// case here.
int paramCount(int32_t code) {
    switch (code) {
    case CODE_HARD_ENVELOPE:
    case CODE_SWEEP:
    case CODE_POKE:
    case CODE_RAW_DATA:
        return 2;
    case CODE_NOTE_FREQUENCY:
    case CODE_TEMPO:
    case CODE_ENVELOPE:
    case CODE_REL_ENVELOPE:
    case CODE_VOLUME:
    case CODE_TONE:
    case CODE_TONE_SEQUENCE:
    case CODE_REPEAT_END:
    case CODE_QUANTIZE:
    case CODE_QUANTIZE_FRAMES:
    case CODE_DETUNE:
    case CODE_LFO:
    case CODE_PITCH_ENVELOPE:
    case CODE_NOTE_ENVELOPE:
    case CODE_MODE:
    case CODE_PAN:
    case CODE_PAN_LEFT:
    case CODE_PAN_RIGHT:
    case CODE_PAN_CENTER:
    case CODE_DRIVER_W:
    case CODE_DRIVER_M:
    case CODE_NEW_BANK:
    case CODE_FM_LFO_FS:
    case CODE_FM_LFO_FF:
    case CODE_DRIVER_REPEAT_END:
        return 1;
    default:
        return 0;
    }
}

// Codes whose length is printed after a slash. CODE_LENGTH is among them because it stores its
// default as a length: "l8" reads 148/24. A frequency note has both parts, as in 176/48(100).
bool isTimed(int32_t code) {
    return isLegacyNote(code) || code == CODE_LENGTH || code == CODE_TUPLET_END ||
           code == CMD_REST || code == CODE_TIE || code == CODE_WAIT || code == CODE_NOTE_FREQUENCY;
}

// "48/48" for a note of 48 counts, "151(10)" for a command, "-" for an
// omitted parameter.
std::string describe(const RecordList& list) {
    return test::describeRecords(list, isTimed, paramCount);
}

// Repeats the layout of the diagnostics exactly, with the line number right-aligned in six
// columns, because tests compare whole messages. The file is always FILE_NAME, so this cannot
// describe a message from an included score.
std::string error(int line, const char* text) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "Error  : %s %6d: %s\n", FILE_NAME, line, text);
    return buf;
}

std::string warning(int line, const char* text) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "Warning: %s %6d: %s\n", FILE_NAME, line, text);
    return buf;
}

const char* const UNUSED = "Unuse command in this track";
const char* const UNDEFINED = "Command not defined";

class LegacyAnalyzerTest : public testing::Test {
  protected:
    // Everything printed since the last call.
    std::string messages() { return std::exchange(console.text, std::string()); }

    // Runs on the fixture's `an` and `song` without resetting them. A caller that leaves `fits`
    // null expects the track to fit, and the test fails if it does not; one that passes it judges
    // the result itself.
    RecordList track(LineRecord* line_table, int trk, bool* fits = nullptr) {
        RecordList list;
        const bool ok = analyzeTrackLines(LEGACY_COMMAND_TABLE, trk, list,
                                          indexTrackLines(line_table), an, song, console.diag);
        if (fits != nullptr) {
            *fits = ok;
        } else {
            EXPECT_TRUE(ok);
        }
        return list;
    }

    // The records of one line of track `trk`.
    std::string records(const std::string& text, int trk = TRACK_A) {
        Table table(FILE_NAME, {{bit(trk), text}});
        // The list is turned into text while the table is still alive, as the table is gone once
        // this returns.
        return describe(track(table.line_table(), trk));
    }

    test::Console console;
    Song song;
    Analysis an;
};

// `unused` has a default, so rows that expect no warning can leave it out.
struct CommandCase {
    int trk;
    const char* mml;
    const char* records;
    const char* error; // text of the one error expected, if any
    bool unused = false;
};

TEST_F(LegacyAnalyzerTest, TheTableEndsWithItsSixtiethRow) {
    constexpr int ROWS = 60;
    int n = 1;
    // The count includes the end row, so there are 59 rows before it. The loop has no other bound
    // and depends on the end row being present.
    while (LEGACY_COMMANDS[n - 1].handling != Handling::TABLE_END) {
        ++n;
    }
    EXPECT_EQ(n, ROWS);
    EXPECT_STREQ(LEGACY_COMMANDS[n - 1].cmd, "");
}

// One row per command: its code, its parameters, its tracks and its range.
TEST_F(LegacyAnalyzerTest, EveryCommandAndItsRange) {
    const int A = 0, B = 1, C = 2, D = 3, E = 4, F = 5, P = 6, W = 13;
    const char* const pitch = "Abnormal pitch value";
    const char* const tempo = "Abnormal tempo value";
    const char* const volume = "Abnormal volume value";
    const char* const tone = "Abnormal tone number";
    const char* const envelope = "Abnormal envelope number";
    const char* const repeat = "Abnormal value of repeat count";
    const char* const quantize = "Abnormal quantize value";
    // Refused values are handled in different ways, which the expected records pin down. A bad
    // tempo is reported and still recorded, a bad repeat count is replaced by 2, and a bad volume
    // or tone leaves no record. Notes given by number are clamped in silence: n200 becomes 143 and
    // n-1 becomes 0. Several ranges take 255 as an extra value beyond their limit, so EP127 and
    // EP255 pass while EP128 fails.
    const CommandCase cases[] = {
        {A, "c d e f g a b", "48/48 50/48 52/48 53/48 55/48 57/48 59/48", nullptr},
        {A, "c+ b+ c- c+-+", "49/48 64/48 43/48 49/48", nullptr},
        {A, "@n100 @n5000,8", "176/48(100) 176/24(5000)", nullptr},
        {A, "@n", "", pitch},
        {P, "@n100", "", nullptr, true},
        {A, "n40,8 n200 n-1", "40/24 143/48 0/48", nullptr},
        {A, "w r8 ^4. }%7", "177/48 252/24 167/72 164/7", nullptr},
        {A, "w%0 r# ^%", "177/0 252/-1 167/-1", nullptr},
        {A, "t150 t0", "144(150) 144(0)", nullptr},
        {A, "t-1", "144(-1)", tempo},
        {A, "t", "144(-)", tempo},
        {A, "l8 c", "148/24 48/24", nullptr},
        {A, "l c", "148/-1 48/48", nullptr},
        {A, "l%0 c", "148/0 48/0", nullptr},
        {A, "l0 c l8 c", "148/0 48/0 148/24 48/24", nullptr},
        {A, "v0 v31", "151(0) 151(31)", nullptr},
        {A, "v32", "", volume},
        {P, "v63", "151(63)", nullptr},
        {P, "v64", "", volume},
        {A, "NB NB3", "188(-) 188(3)", nullptr},
        {B, "FSOF FS255 FF0", "190 189(255) 191(0)", nullptr},
        {B, "FF256", "", "FMLFO parameter is wrong"},
        {A, "FS1", "", nullptr, true},
        {E, "N0 N1", "181(0) 181(1)", nullptr},
        {W, "N1", "181(1)", nullptr},
        {D, "N1", "", nullptr, true},
        {F, "N2", "", tone},
        {A, "PL15 PR0 PC7 P255", "183(15) 184(0) 185(7) 182(255)", nullptr},
        {A, "PC16", "", volume},
        {A, "P256", "", volume},
        {A, "W0 M99", "186(0) 187(99)", nullptr},
        {A, "W-1", "", tone},
        {A, "M", "", tone},
        {A, "EPOF EP127 EP255", "172 171(127) 171(255)", nullptr},
        {A, "EP128", "", "Abnormal pitch envelope number"},
        {A, "ENOF EN0 EN255", "174 173(0) 173(255)", nullptr},
        {A, "EN-1", "", "Abnormal note envelope number"},
        {A, "MPOF MP63 MP255", "170 169(63) 169(255)", nullptr},
        {A, "MP64", "", "Abnormal LFO number"},
        {F, "EH2,10 EH0,99", "154(2,10) 154(0,99)", nullptr},
        {F, "EH2,99", "", "Abnormal envelope value"},
        {P, "EH0,0", "", nullptr, true},
        {A, "D-127 D126 D255", "168(-127) 168(126) 168(255)", nullptr},
        {A, "D127", "", "Abnormal detune value"},
        {A, "@q-5", "166(-5)", nullptr},
        {A, "@vr3 @vr255", "150(3) 150(255)", nullptr},
        {C, "@vr3", "", nullptr, true},
        {E, "@vr3", "", nullptr, true},
        {A, "@v127 @v255", "149(127) 149(255)", nullptr},
        {A, "@v128", "", envelope},
        {P, "@v63", "149(63)", nullptr},
        {P, "@v64", "", envelope},
        {P, "@@127 @3 @0", "156(127) 155(3) 155(0)", nullptr},
        {W, "@@128", "", tone},
        {P, "@4", "", tone},
        {A, "@3", "", nullptr, true},
        {A, "s15,15", "157(15,15)", nullptr},
        {F, "s0 0", "157(0,0)", nullptr},
        {B, "s16,0", "", "Abnormal sweep value"},
        {C, "s1,1", "", nullptr, true},
        {A, "& y$4000,1 x1 2", "158 179(16384,1) 180(1,2)", nullptr},
        {A, "|: \\ :|3 :|127", "192 194 193(3) 193(127)", nullptr},
        {A, ":|1", "193(2)", repeat},
        {A, ":|128", "193(2)", repeat},
        {A, "L [ | ]3 { }4", "159 160 162 161(3) 163 164/48", nullptr},
        {A, "]", "161(2)", repeat},
        {A, "]1000", "161(1000)", nullptr},
        {A, "q1 q8", "165(1) 165(8)", nullptr},
        {A, "q0", "", quantize},
        {A, "q9", "", quantize},
        {A, "!", "255", nullptr},
    };
    for (const CommandCase& c : cases) {
        // Each row starts from a fresh state; otherwise an "l8" or "v31" in one row would reach
        // into the next.
        an = Analysis{};
        an.octave = OCTAVE_4;
        EXPECT_EQ(records(c.mml, c.trk), c.records) << c.mml;
        // When both are expected, the warning has to come first in the output.
        const std::string expected =
            (c.unused ? warning(1, UNUSED) : "") + (c.error != nullptr ? error(1, c.error) : "");
        EXPECT_EQ(messages(), expected) << c.mml;
    }
}

TEST_F(LegacyAnalyzerTest, RecordsCarryTheirFileAndLine) {
    Table table(FILE_NAME, {{bit(0), "c"}, {bit(1), "d"}, {bit(0) | bit(1), "t120 e"}});
    const RecordList list = track(table.line_table(), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].line, 1);
    EXPECT_EQ(list[1].line, 3);
    EXPECT_EQ(list[2].line, 3);
    for (const CommandRecord& c : list) {
        EXPECT_STREQ(c.filename, FILE_NAME);
        // Analysis fills in counts only and leaves the frames at 0.
        EXPECT_EQ(c.frm, 0);
    }
    EXPECT_EQ(describe(track(table.line_table(), 1)), "2/48 144(120) 4/48");
}

TEST_F(LegacyAnalyzerTest, OctavesAreOneAboveVelmocsAndCarryOver) {
    // From o4, > leads to o5, 4 * 16 = 64, and two < lead down to o3, 2 * 16 = 32. The a of o1 is
    // 9; o0 is internal octave -1, and its a is written as 13.
    EXPECT_EQ(records("o4 > c < < c o1a o0a"), "64/48 32/48 9/48 13/48");
    EXPECT_EQ(an.octave, -1);
    song.octave_reversed = true;
    // With the octave signs reversed, > goes down, so the c is in o3.
    EXPECT_EQ(records("o4 > c"), "32/48");
    song.octave_reversed = false;
    // The octave the last track left is where the next one starts.
    Table table(FILE_NAME, {{bit(0), "o5"}, {bit(1), "c"}});
    // Run only for the octave it leaves in `an`; its records are not needed.
    track(table.line_table(), 0);
    EXPECT_EQ(describe(track(table.line_table(), 1)), "64/48");
}

TEST_F(LegacyAnalyzerTest, LengthsCountFramesAtTheTempoAndSubtractNothing) {
    an.octave = OCTAVE_4;
    // Counts are frames * tempo / 75: 30 frames give 48 at tempo 120 and 60 at tempo 150. The
    // refused t-1 still leaves a record, but the tempo in force stays 0, so the last note has no
    // length.
    EXPECT_EQ(records("c#30 t150 c#30 t0 c#10 t-1 c#30"),
              "48/48 144(150) 48/60 144(0) 48/0 144(-1) 48/0");
    EXPECT_EQ(messages(), error(1, "Abnormal tempo value"));
    EXPECT_EQ(an.tempo, 0);
    an.tempo = TEMPO_START;
    // A dot adds half of the part before it: 48 + 24 = 72, and 48 + 24 + 12 = 84. Lengths cannot
    // be subtracted, so "-16" is three unknown characters with an error for each.
    EXPECT_EQ(records("c4. c4.. c8.-16"), "48/72 48/84 48/36");
    EXPECT_EQ(messages(), error(1, UNDEFINED) + error(1, UNDEFINED) + error(1, UNDEFINED));
    // The product of frames and tempo wraps as 32-bit integers do.
    Table table(FILE_NAME, {{bit(0), "t100000 c#100000"}});
    const RecordList list = track(table.line_table(), 0);
    ASSERT_EQ(list.size(), 2u);
    // 100000 * 100000 is 10000000000, which leaves 1410065408 modulo 2 to the 32nd.
    EXPECT_DOUBLE_EQ(list[1].len, 1410065408 / 75.0);
}

TEST_F(LegacyAnalyzerTest, RelativeVolumes) {
    // v-20 would go from 14 to -6; it is refused and the state stays at 14, so the last v+ gives
    // 15.
    EXPECT_EQ(records("v10 v+ v+3 v-20 v+"), "151(10) 151(11) 151(14) 151(15)");
    EXPECT_EQ(messages(), error(1, "Volume range under(-) of relative volume"));
    EXPECT_EQ(an.volume_state, 15);
    // No lower bound going up, no upper bound going down.
    EXPECT_EQ(records("v2 v+-5 v30 v--3"), "151(2) 151(-3) 151(30) 151(33)");
    EXPECT_EQ(messages(), "");
    an.volume_state = VOLUME_NONE;
    EXPECT_EQ(records("v+"), "");
    EXPECT_EQ(messages(), error(1, "Relative volume was used without specifying volume"));
    // @v3 gives no volume to count from, so the v+ after it is refused. @v255 does give one,
    // starting at 0, and the next v+ makes 1.
    EXPECT_EQ(records("@v3 v+ @v255 v+"), "149(3) 149(255) 151(1)");
    EXPECT_EQ(messages(), error(1, "Relative volume was used without specifying volume"));
    // Track P goes up to 63: 40 + 23 just fits, and one more step is refused.
    EXPECT_EQ(records("v40 v+23 v+", TRACK_P_INDEX), "151(40) 151(63)");
    EXPECT_EQ(messages(), error(1, "Volume range over(+) of relative volume"));
    // A disabled command changes no volume state.
    EXPECT_EQ(records("v5 @vr3 EH1,1 v+", 2), "151(5) 151(6)");
    EXPECT_EQ(messages(), warning(1, UNUSED) + warning(1, UNUSED));
}

TEST_F(LegacyAnalyzerTest, TextOfCommandsItDoesNotKnow) {
    an.octave = OCTAVE_4;
    const std::string undefined = error(1, UNDEFINED);
    // Unknown text is skipped one character at a time, so "K2" makes two errors and the c after it
    // is still read.
    EXPECT_EQ(records("K2 c"), "48/48");
    EXPECT_EQ(messages(), undefined + undefined);
    // "@" is read as the tone command, which track A may not use, and "t4" then stands as a tempo
    // of its own. On track P the command is allowed but lacks its number, so the warning becomes
    // an error.
    EXPECT_EQ(records("@t4 k"), "144(4)");
    EXPECT_EQ(messages(), warning(1, UNUSED) + undefined);
    EXPECT_EQ(records("@t4", TRACK_P_INDEX), "144(4)");
    EXPECT_EQ(messages(), error(1, "Abnormal tone number"));
    // "M" without its value, then "H" and "2"; "S" and then the detune "D1".
    EXPECT_EQ(records("MH2 SD1"), "168(1)");
    EXPECT_EQ(messages(), error(1, "Abnormal tone number") + undefined + undefined + undefined);
    // "q" takes one value; "@@" without its value, then a whole rest.
    EXPECT_EQ(records("q4,2 @@r1", TRACK_P_INDEX), "165(4) 252/192");
    EXPECT_EQ(messages(), undefined + undefined + error(1, "Abnormal tone number"));
    // A missing pitch steps one byte, never past the end of the line.
    EXPECT_EQ(records("n @nc"), "");
    EXPECT_EQ(messages(), error(1, "Abnormal pitch value") + error(1, "Abnormal pitch value"));
}

TEST_F(LegacyAnalyzerTest, IncludedScoresAreReadInPlace) {
    an.octave = OCTAVE_4;
    Table inner("inner.mml", {{bit(0), "d"}, {bit(1), "o2"}});
    Table outer(FILE_NAME, {{bit(0), "c"}, {0, ""}, {bit(0), "e"}, {bit(1), "c"}});
    // The include line names no track in its mask and is followed all the same. Its place in the
    // table decides the order, so the inner d comes between c and e.
    outer.include(2, inner);
    const RecordList list = track(outer.line_table(), 0);
    EXPECT_EQ(describe(list), "48/48 50/48 52/48");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[1].filename, "inner.mml");
    EXPECT_EQ(list[1].line, 1);
    // The inner score sets o2 for track 1, and that octave still holds back in the outer score: c
    // is 1 * 16 = 16.
    EXPECT_EQ(describe(track(outer.line_table(), 1)), "16/48");
}

TEST_F(LegacyAnalyzerTest, AFullListStopsTheTrack) {
    std::string text;
    // Fills the list exactly to its limit, so the d is the first record that does not fit.
    text.append(CMD_LIST_MAX, 'c');
    text += "d";
    Table table(FILE_NAME, {{bit(0), text}, {bit(0), "e"}});
    bool fits = true;
    const RecordList list = track(table.line_table(), 0, &fits);
    EXPECT_FALSE(fits);
    EXPECT_EQ(list.size(), CMD_LIST_MAX);
    // Code 0 is a c in the starting octave. A 2 or a 4 here would mean that the d, or the e of the
    // next line, had got in.
    EXPECT_EQ(list.back().cmd, 0);
    EXPECT_EQ(messages(), error(1, "Track data too long"));
}

} // namespace
} // namespace velmoc
