/*
 * Turns short scores into command records and compares those records, written as compact text,
 * together with the messages printed on the way. A score goes to a scratch file, is read and
 * classified into a line table, and one track of that table is then analyzed into a record list.
 * The analysis state, the song settings and the console text belong to the fixture and live
 * through a whole test, so octave, tempo and volume left by one score are seen by the next. A test
 * therefore compares the records first and then takes the messages, before it reads another score.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <utility>

#include "base/diagnostics.h"
#include "compiler/analyzer.h"
#include "format/bank.h"
#include "source/classifier.h"
#include "source/reader.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

// Parameters each code carries, for the descriptions below.
int paramCount(int32_t code) {
    // Counts only what is printed in parentheses. A length is not a parameter: "l8" has none here
    // and prints as 148/24. Codes missing from both groups fall to the default, which gives one
    // parameter unless the code is a note, so a new command with two or none has to be added
    // above.
    switch (code) {
    case CMD_TEMPO_FRAMES:
    case CMD_SWEEP:
    case CMD_POKE:
    case CMD_RAW_DATA:
    case CMD_HARD_ENVELOPE:
    case CMD_QUANTIZE:
        return 2;
    case CMD_LENGTH:
    case CMD_TUPLET_END:
    case CMD_REST:
    case CMD_TIE:
    case CMD_WAIT:
    case CMD_RELEASE:
    case CMD_SLUR:
    case CMD_LOOP_POINT:
    case CMD_REPEAT_START:
    case CMD_REPEAT_ESCAPE:
    case CMD_TUPLET_START:
    case CMD_DRIVER_REPEAT_START:
    case CMD_DRIVER_REPEAT_ESCAPE:
    case CMD_PITCH_ENVELOPE_OFF:
    case CMD_NOTE_ENVELOPE_OFF:
    case CMD_LFO_OFF:
    case CMD_HARD_EFFECT_OFF:
    case CMD_FM_LFO_OFF:
    case CMD_SELF_DELAY_OFF:
    case CMD_SELF_DELAY_CLEAR:
    case CMD_END:
        return 0;
    default:
        return isNote(code) ? 0 : 1;
    }
}

// Codes whose record shows a length after a slash, in counts of 192 to the whole note, so a
// quarter is 48. A code left out here would print without its length.
bool isTimed(int32_t code) {
    switch (code) {
    case CMD_LENGTH:
    case CMD_TUPLET_END:
    case CMD_REST:
    case CMD_TIE:
    case CMD_WAIT:
    case CMD_RELEASE:
    case CMD_NOTE_FREQUENCY:
        return true;
    default:
        return isNote(code);
    }
}

// "32/48" for a note of 48 counts, "151(10)" for a command, "-" for an
// omitted parameter.
std::string describe(const RecordList& list) {
    // "@n" has both a length and a parameter, as in 177/48(100), so its count is given here and
    // does not depend on what isNote says of the code.
    return test::describeRecords(list, isTimed, [](int32_t code) {
        return code == CMD_NOTE_FREQUENCY ? 1 : paramCount(code);
    });
}

class AnalyzerTest : public testing::Test {
  protected:
    void SetUp() override {
        // Octave 2 is what "o4" sets: a note code is 16 times the octave plus the semitone, so c
        // is 32 in scores that name no octave.
        an.octave = 2;
        // Sets bits 0 to 5 and bit 15; the tests below analyze tracks 0, 1, 3, 5 and 15.
        song.allowed_tracks = 0x3F | 0x8000 | 0x38;
    }

    // Everything printed since the last call.
    std::string messages() { return std::exchange(console.text, std::string()); }

    // The records of track `trk`; `ok` tells whether the list did not overflow.
    RecordList track(LineRecord* line_table, int trk, bool* ok = nullptr) {
        RecordList list;
        // Passing the fixture's own state in lets a test prepare it beforehand and look at octave,
        // volume or tempo afterwards.
        const bool fits = analyzeTrackLines(VELMOC_COMMAND_TABLE, trk, list,
                                            indexTrackLines(line_table), an, song, console.diag);
        // A caller that passes no flag expects the list to fit, so an overflow fails the test here
        // instead of going unnoticed.
        if (ok != nullptr) {
            *ok = fits;
        } else {
            EXPECT_TRUE(fits);
        }
        return list;
    }

    // Writes a score file of its own for this test and returns its name.
    const char* writeFile(const std::string& text) {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // The running number keeps the names apart when one test writes several scores, as the
        // include test does.
        names.push_back(scratch.write(std::string("velmoc_") + info->name() + "_" +
                                          std::to_string(names.size()) + ".mml",
                                      text));
        return names.back().c_str();
    }

    LineRecord* score(const std::string& text) {
        const char* name = writeFile(text);
        // Later calls of error() and warning() name this file, so expected messages refer to the
        // score read last, not to one it includes.
        file = name;
        LineRecord* line_table = readScore(source, console.diag, name);
        classifyLines(line_table, 0, VELMOC_LINES, source, song, banks, console.diag);
        // Reading must be silent. This also empties the console, so what messages() returns later
        // comes from the analysis alone, and a message a test forgot to take fails here at its
        // next score.
        EXPECT_EQ(messages(), "") << "while reading the score";
        return line_table;
    }

    // The records of track `trk` of a score.
    std::string records(const std::string& text, int trk = 0) {
        // Kept in the fixture so that a test can check file names and line numbers, which the text
        // form leaves out.
        last = track(score(text), trk);
        return describe(last);
    }

    std::string error(int line, const char* text) const {
        char buf[512];
        std::snprintf(buf, sizeof buf, "Error  : %s %6d: %s\n", file.c_str(), line, text);
        return buf;
    }
    std::string warning(int line, const char* text) const {
        char buf[512];
        std::snprintf(buf, sizeof buf, "Warning: %s %6d: %s\n", file.c_str(), line, text);
        return buf;
    }

    test::ScratchDir scratch;
    // A deque leaves its strings in place when one is appended. In a vector, growth could move
    // them and leave the borrowed pointers dangling.
    std::deque<std::string> names; // line tables borrow the names
    Source source;
    Song song;
    Banks banks;
    Analysis an;
    test::Console console;
    std::string file;
    RecordList last;
};

// The score text has no track letter; the loop adds it from the track number.
struct CommandCase {
    int trk;
    const char* mml;
    const char* records;
    const char* error; // text of the one error expected, if any
};

// One row per command: its code, its parameters and its range check.
TEST_F(AnalyzerTest, EveryCommandAndItsRange) {
    // Rows come in pairs around a limit: EP127 passes and EP128 fails, while EP255 passes as a
    // value of its own. A rejected command usually leaves no record, but some rows expect a record
    // and an error together: "@t0,30" still yields 254(0), and ":|" without a count yields 184(2).
    const CommandCase cases[] = {
        {0, "c d e f g a b", "32/48 34/48 36/48 37/48 39/48 41/48 43/48", nullptr},
        {0, "@n100", "177/48(100)", nullptr},
        {0, "@n2034", "", "Abnormal pitch value"},
        {0, "n40,8", "40/24", nullptr},
        {0, "w", "178/48", nullptr},
        {0, "@t4,30", "186(4,30)", nullptr},
        {0, "@t0,30", "254(0)", "Abnormal tempo value"},
        {0, "t150", "144(150)", nullptr},
        {0, "t", "254(-)", "Abnormal tempo value"},
        {0, "l8 c", "148/24 32/24", nullptr},
        {0, "l c", "148/-1 32/48", "Abnormal note length value"},
        {0, "v31", "151(31)", nullptr},
        {0, "v32", "", "Abnormal volume value"},
        {0, "v", "", "Abnormal volume value"},
        {0, "NB NB3", "182(-) 182(3)", nullptr},
        {0, "EPOF EP127 EP255", "173 172(127) 172(255)", nullptr},
        {0, "EP128", "", "Abnormal pitch envelope number"},
        {0, "ENOF EN0 EN255", "175 174(0) 174(255)", nullptr},
        {0, "EN-1", "", "Abnormal note envelope number"},
        {0, "MPOF MP63 MP255", "171 170(63) 170(255)", nullptr},
        {0, "MP64", "", "Abnormal LFO number"},
        {15, "EH2,10 EH0,99", "154(2,10) 154(0,99)", nullptr},
        {15, "EH2,99", "", "Abnormal envelope value"},
        {15, "MHOF MH15 MH255", "189 188(15) 188(255)", nullptr},
        {15, "MH16", "", "Abnormal hardware effect number"},
        {0, "D-127 D126 D255", "169(-127) 169(126) 169(255)", nullptr},
        {0, "D127", "", "Abnormal detune value"},
        {0, "K-127 K126 K255", "187(-127) 187(126) 187(255)", nullptr},
        {0, "K-128", "", "Abnormal transpose value"},
        {0, "@q-5", "167(-5)", nullptr},
        {0, "@vr2 @vr255", "150(2) 150(255)", nullptr},
        {0, "@vr128", "", "Abnormal envelope number"},
        {0, "@v127 @v255", "149(127) 149(255)", nullptr},
        {15, "@v64", "", "Abnormal envelope number"},
        {0, "@@r127 @@r255 @@127", "157(127) 157(255) 156(127)", nullptr},
        {0, "@@255", "", "Abnormal tone number"},
        {0, "@15", "155(15)", nullptr},
        {0, "@16", "", "Abnormal tone number"},
        {0, "s15,0 & y$4000,1 x1,2", "158(15,0) 159 180(16384,1) 181(1,2)", nullptr},
        {0, "s0,16", "", "Abnormal sweep value"},
        {0, "|: \\ :|3", "183 185 184(3)", nullptr},
        {0, ":|", "184(2)", "Abnormal value of repeat count"},
        {1, "FSOF FS255 FF0", "198 197(255) 199(0)", nullptr},
        {1, "FF256", "", "FMLFO parameter is wrong"},
        {3, "N0 N1", "190(0) 190(1)", nullptr},
        {5, "N2", "", "Abnormal tone number"},
        {0, "PL15 PR0 PC7 P255", "192(15) 193(0) 194(7) 191(255)", nullptr},
        {0, "PR16", "", "Abnormal volume value"},
        {0, "P256", "", "Abnormal volume value"},
        {0, "W0 M99", "195(0) 196(99)", nullptr},
        {0, "M", "", "Abnormal tone number"},
        {0, "W-1", "", "Abnormal tone number"},
        {0, "SDQR SDOF SD8 SD255", "206 204 205(8) 205(255)", nullptr},
        {0, "SD9", "", "Abnormal self-delay value"},
        {0, "k%0 k8", "203/0 203/24", nullptr},
        {0, "L [ | ]3", "160 161 163 162(3)", nullptr},
        {0, "]1", "162(2)", "Abnormal value of repeat count"},
        {0, "{ c }4.", "164 32/48 165/72", nullptr},
        {0, "q4 q0,1 q8,0 q7,-3", "166(4,0) 166(0,1) 166(8,0) 166(7,-3)", nullptr},
        {0, "q0", "", "Abnormal quantize value"},
        {0, "q8,1", "", "Abnormal quantize value"},
        {0, "q9", "", "Abnormal quantize value"},
        {0, "q", "", "Abnormal quantize value"},
        {0, "r ^8", "252/48 168/24", nullptr},
        {0, "r0", "252/0", "Abnormal note length value"},
        {0, "!", "255", nullptr},
    };
    for (const CommandCase& c : cases) {
        // Volume, tempo or octave from one row must not reach the next. The fresh state also drops
        // the octave from SetUp, so it is set again.
        an = Analysis{};
        an.octave = 2;
        const std::string text = std::string(1, VELMOC_TRACKS.letter(c.trk)) + " " + c.mml + "\n";
        EXPECT_EQ(records(text, c.trk), c.records) << c.mml;
        EXPECT_EQ(messages(), c.error != nullptr ? error(1, c.error) : "") << c.mml;
    }
}

TEST_F(AnalyzerTest, RecordsCarryTheirFileAndLine) {
    records("A c\n\nA t120 d\nB e\n");
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].line, 1);
    EXPECT_EQ(last[1].line, 3);
    EXPECT_EQ(last[2].line, 3);
    for (const CommandRecord& c : last) {
        EXPECT_STREQ(c.filename, file.c_str());
        EXPECT_EQ(c.frm, 0);
    }
}

TEST_F(AnalyzerTest, RelativeVolumes) {
    // 10, 11, 14, then 14 - 20 falls below 0: that command is dropped and the volume stays 14, so
    // the last "v+" gives 15.
    EXPECT_EQ(records("A v10 v+ v+3 v-20 v+\n"), "151(10) 151(11) 151(14) 151(15)");
    EXPECT_EQ(messages(), error(1, "Volume range under(-) of relative volume"));
    EXPECT_EQ(an.volume_state, 15);
    an.volume_state = VOLUME_NONE;
    EXPECT_EQ(records("A v+\n"), "");
    EXPECT_EQ(messages(), error(1, "Relative volume was used without specifying volume"));
    EXPECT_EQ(records("A @v3 v+\n"), "149(3)");
    EXPECT_EQ(messages(), error(1, "Relative volume was used without specifying volume"));
    // After "@v255" relative volumes count from 0, unlike after "@v3" above.
    EXPECT_EQ(records("A @v255 v+\n"), "149(255) 151(1)");
    // Only the lower bound holds for "v-".
    EXPECT_EQ(records("A v30 v--3\n"), "151(30) 151(33)");
    // 30 - 40 is -10. The message goes by the command, "v+", not by the side on which the range
    // was left.
    EXPECT_EQ(records("A v30 v+-40\n"), "151(30)");
    EXPECT_EQ(messages(), error(1, "Volume range over(+) of relative volume"));
    EXPECT_EQ(records("A v20 v-2147483647\n"), "151(20)");
    EXPECT_EQ(messages(), error(1, "Volume range under(-) of relative volume"));
    // An envelope hands the volume over; so does the hardware envelope.
    EXPECT_EQ(records("A v3 @vr1 v-\n"), "151(3) 150(1)");
    EXPECT_EQ(messages(), error(1, "Relative volume was used without specifying volume"));
    EXPECT_EQ(records("P v3 EH1,70 v+\n", 15), "151(3) 154(1,70)");
    EXPECT_EQ(messages(), error(1, "Relative volume was used without specifying volume"));
}

TEST_F(AnalyzerTest, OctavesAreResolvedInTextOrder) {
    // ">" goes from octave 2 to 3 (48), two "<" to 1 (16). "o1a" is 13, one of the few codes below
    // o2c, and "o-" counts as 0, which leaves octave -2.
    EXPECT_EQ(records("A o4 > c < < c o1a o-\n"), "48/48 16/48 13/48");
    EXPECT_EQ(an.octave, -2);
    song.octave_reversed = true;
    EXPECT_EQ(records("A o4 > c\n"), "16/48");
    // The song is shared by the scores of a test, so the flag must be put back before the next
    // one.
    song.octave_reversed = false;
    // No blank between a command and its value.
    EXPECT_EQ(records("A o5 o 4 c\n"), "48/48");
    EXPECT_EQ(messages(), error(1, "Command not defined"));
    // The octave carries over to the next track.
    LineRecord* line_table = score("A o5\nB c\n");
    // Run just for the octave it leaves behind; its records do not matter.
    track(line_table, 0);
    EXPECT_EQ(describe(track(line_table, 1)), "48/48");
}

TEST_F(AnalyzerTest, TempoChangesFrameLengthsAtOnce) {
    // At the starting tempo 30 frames are a quarter, 48 counts. At 150 a quarter takes 24 frames,
    // so 30 frames are 60 counts. "t0" is reported and changes nothing, hence 60 again. "@t1,240"
    // makes a whole note 240 frames, or 240 / 192 = 1.25 frames per count, and 60 frames are 48
    // counts.
    EXPECT_EQ(records("A c#30 t150 c#30 t0 c#30 @t1,240 c#60\n"),
              "32/48 144(150) 32/60 254(0) 32/60 186(1,240) 32/48");
    EXPECT_EQ(messages(), error(1, "Abnormal tempo value"));
    EXPECT_DOUBLE_EQ(an.tbase, 1.25);
    // The product of "@t" is taken exactly.
    records("A @t70000,70000\n");
    // 70000 × 70000 is 4900000000, more than 32 bits hold.
    EXPECT_DOUBLE_EQ(an.tbase, 4900000000.0 / 192);
}

TEST_F(AnalyzerTest, Transpose) {
    // Two semitones below c of octave 2 is a+ of octave 1: 16 + 10 = 26, not 30, since an octave
    // takes 16 codes but has 12 notes.
    EXPECT_EQ(records("A K2 c K-2 c\n"), "187(2) 34/48 187(-2) 26/48");
    // The bad value leaves no record yet still moves the note, which stops at the highest code,
    // 143.
    EXPECT_EQ(records("A K200 c\n"), "143/48");
    EXPECT_EQ(messages(), error(1, "Abnormal transpose value"));
    EXPECT_EQ(records("A K255 c n40\n"), "187(255) 143/48 40/48");
    // Every analysis of a track starts without transpose.
    EXPECT_EQ(records("A c\n"), "32/48");
}

TEST_F(AnalyzerTest, IncludedScoresAreReadInPlaceWithTheirOwnTranspose) {
    const std::string inner = writeFile("A c\nB K2\n");
    const std::string inner_file = inner;
    // d is raised to 36, but the included c is 32, and so is the c after the include: the outer
    // "K2" does not come back.
    EXPECT_EQ(records("A K2 d\n#INCLUDE " + inner + "\nA c\nB c\n"), "187(2) 36/48 32/48 32/48");
    ASSERT_EQ(last.size(), 4u);
    EXPECT_STREQ(last[2].filename, inner_file.c_str());
    EXPECT_EQ(last[2].line, 1);
    EXPECT_EQ(last[3].line, 3);
    // Track B: the transpose set inside the included score stays after it.
    LineRecord* line_table = score("B K2 d\n#INCLUDE " + inner + "\nA c\nB c\n");
    EXPECT_EQ(describe(track(line_table, 1)), "187(2) 36/48 187(2) 34/48");
}

TEST_F(AnalyzerTest, CommandsOfOtherTracksAreReadAndWarned) {
    // The five commands are read with their values, so c after them is still found. The final "v+"
    // fails because no volume was given.
    EXPECT_EQ(records("A EH2,10 FS10 c MH3 MHOF N1 v+\n"), "32/48");
    EXPECT_EQ(messages(), warning(1, "Unuse command in this track") +
                              warning(1, "Unuse command in this track") +
                              warning(1, "Unuse command in this track") +
                              warning(1, "Unuse command in this track") +
                              warning(1, "Unuse command in this track") +
                              error(1, "Relative volume was used without specifying volume"));
    // No range check and no volume state for a disabled command.
    EXPECT_EQ(records("A EH2,99\n"), "");
    EXPECT_EQ(messages(), warning(1, "Unuse command in this track"));
    EXPECT_EQ(an.volume_state, VOLUME_NONE);
    EXPECT_EQ(records("B FS10\n", 1), "197(10)");
    EXPECT_EQ(messages(), "");
}

TEST_F(AnalyzerTest, StrayBytesCostOneErrorEach) {
    // One error for the comma, one for the dot and one for each of the two bytes. The blank before
    // e also ends the hex escape, which would otherwise take in the e.
    EXPECT_EQ(records("A c,d . \x82\xa0 e\n"), "32/48 34/48 36/48");
    const std::string undefined = error(1, "Command not defined");
    EXPECT_EQ(messages(), undefined + undefined + undefined + undefined);
    // A dot after a frame length is not part of it.
    EXPECT_EQ(records("A c#30.\n"), "32/48");
    EXPECT_EQ(messages(), error(1, "Command not defined"));
    // A missing pitch steps one byte (here over the "c"), never past the end
    // of the line.
    EXPECT_EQ(records("A n\nA @nc\n"), "");
    EXPECT_EQ(messages(), error(1, "Abnormal pitch value") + error(2, "Abnormal pitch value"));
}

TEST_F(AnalyzerTest, SeveralTracksShareALine) {
    // The shared line is analyzed once for each track, and the text after ";" raises no error.
    LineRecord* line_table = score("AB o4c ; both\nB d\n");
    EXPECT_EQ(describe(track(line_table, 0)), "32/48");
    EXPECT_EQ(describe(track(line_table, 1)), "32/48 34/48");
}

TEST_F(AnalyzerTest, EndMarkStaysInTheList) {
    // Commands after "!" are still recorded here, so code that uses the list has to stop at 255
    // itself.
    EXPECT_EQ(records("A c4 ! d4\n"), "32/48 255 34/48");
}

TEST_F(AnalyzerTest, AFullListStopsTheTrack) {
    // One record more than a list holds, then more text on the next line.
    std::string text = "A ";
    text.append(CMD_LIST_MAX, 'c');
    text += "d\nA e\n";
    LineRecord* line_table = score(text);
    // Starts as true so that the false below can only come from the analysis.
    bool fits = true;
    const RecordList list = track(line_table, 0, &fits);
    EXPECT_FALSE(fits);
    EXPECT_EQ(list.size(), CMD_LIST_MAX);
    EXPECT_EQ(list.back().cmd, 32);
    EXPECT_EQ(messages(), error(1, "Track data too long"));
    EXPECT_EQ(console.diag.error_reported, 1);
}

} // namespace
} // namespace velmoc
