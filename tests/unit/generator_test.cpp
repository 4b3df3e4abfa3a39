/*
 * Checks the assembler text written for hand-built command records, along with the diagnostics and
 * the count and frame totals that come with it. A test hands records to the fixture, which numbers
 * them as source lines, appends the end record, times the list and writes it through a run bound
 * to the fixture's song, banks and statistics. Those objects outlive a single write, so a second
 * track in the same test meets the bank state the first one left. Expected text is compared whole
 * where labels and line breaks matter, and cut down to the data bytes where only those do.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/diagnostics.h"
#include "base/writer.h"
#include "compiler/command.h"
#include "compiler/emitter.h"
#include "compiler/generator.h"
#include "compiler/statistics.h"
#include "compiler/timing.h"
#include "format/bank.h"
#include "pipeline/result_table.h"
#include "source/classifier.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using test::rec;

// Record lengths are in counts, not frames. A note of this length comes out as its note byte
// followed by $1e, which is 30.
constexpr double QUARTER = 48; // 30 frames at tempo 120

// Every test compiles its tracks into a run of its own.
class GeneratorTest : public ::testing::Test {
  protected:
    // Times and writes a track; returns the text written.
    std::string write(int trk, std::initializer_list<CommandRecord> records) {
        RecordList list(records);
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].line = static_cast<int32_t>(i + 1);
        }
        CommandRecord end = rec(CMD_END);
        list.push_back(end);
        // Timing must come before writing, because writeTrack takes the totals as an argument.
        // Both work on the same list, end record included.
        const TrackTotals totals = timeTrack(list, console_.diag);
        return test::written([&](Writer& out) { writeTrack(out, trk, list, totals, run_); });
    }

    // Only the bytes of the "db" lines between the track label and the
    // loop label of a track that has no loop point.
    std::string bytes(int trk, std::initializer_list<CommandRecord> records) {
        // Meant for tracks without start bytes: those of track A, $f9,$08, stand after the track
        // label and would show up in the result.
        const std::string text = write(trk, records);
        std::string found;
        size_t pos = text.find(":\t;Trk ");
        // The colon and newline make this match the track's own loop label only. A driver repeat
        // label such as songdata_01_lp_0000 goes on with a number and does not end the search.
        const size_t stop = text.rfind("_lp:\n");
        while ((pos = text.find("\tdb\t", pos)) != std::string::npos && pos < stop) {
            // Steps over the four characters of the tab, "db" and tab. Cutting at the next tab or
            // newline leaves out the track and line comment that ends a full line.
            pos += 4;
            const size_t end = text.find_first_of("\t\n", pos);
            if (!found.empty()) {
                found += ',';
            }
            found += text.substr(pos, end - pos);
        }
        return found;
    }

    test::Console console_;
    Song song_;
    Banks banks_;
    Statistics stats_;
    CrossTrack carry_;
    // Declared last because members are initialised in declaration order and this one is built
    // from those above. It works on the same objects, not copies: tests set banks_.curr_bank
    // afterwards and the run follows it.
    TrackRun run_{console_.diag, song_, banks_, stats_, carry_};
};

constexpr int TRK_E = 4; // no start bytes
constexpr int TRK_P = 15;

// The three tracks differ only in their start bytes. The loop part is the same: a rest of 255
// frames, $fc,$ff, and then the end byte $ff.
TEST_F(GeneratorTest, EmptyTrackEndsInARepeatingRest) {
    EXPECT_EQ(write(0, {}), "\nsongdata_00:\t;Trk A\n"
                            "\tdb\t$f9,$08"
                            "\nsongdata_00_lp:\n"
                            "\tdb\t$fc,$ff,$ff\n");
    EXPECT_EQ(write(2, {}), "\nsongdata_02:\t;Trk C\n"
                            "\tdb\t$fe,$8f"
                            "\nsongdata_02_lp:\n"
                            "\tdb\t$fc,$ff,$ff\n");
    EXPECT_EQ(write(TRK_E, {}), "\nsongdata_04:\t;Trk E\n"
                                "\nsongdata_04_lp:\n"
                                "\tdb\t$fc,$ff,$ff\n");
    // The closing rest of 255 frames is filler and does not enter the totals.
    EXPECT_EQ(stats_.track_count[TRK_E][0].frm, 0);
    EXPECT_EQ(stats_.track_count[TRK_E][0].cnt, 0.0);
}

TEST_F(GeneratorTest, LoopPointEndsTheTrackWithTheEndByteAlone) {
    EXPECT_EQ(write(TRK_E, {rec(32, QUARTER), rec(CMD_LOOP_POINT), rec(34, QUARTER)}),
              "\nsongdata_04:\t;Trk E\n"
              "\tdb\t$20,$1e"
              "\nsongdata_04_lp:\n"
              "\tdb\t$22,$1e,$ff\n");
    // Index 0 holds the whole track, two quarters, and index 1 only what follows the loop point,
    // one quarter.
    EXPECT_DOUBLE_EQ(stats_.track_count[TRK_E][0].cnt, 96);
    EXPECT_EQ(stats_.track_count[TRK_E][0].frm, 60);
    EXPECT_DOUBLE_EQ(stats_.track_count[TRK_E][1].cnt, 48);
    EXPECT_EQ(stats_.track_count[TRK_E][1].frm, 30);
}

// Quantize 4 splits the 30 frames into 15 of note and 15 of release, hence the two $0f. The first
// line starts with the volume bytes, so it names record 2 and not the note in record 4. The second
// starts with the volume restored for the note in record 5. A full line ends with its own newline,
// which leaves a blank line before the loop label.
TEST_F(GeneratorTest, FullLinesNameTheTrackAndTheLineOfTheirFirstByte) {
    // A release envelope makes every note restore its volume: two lines of eight.
    const std::string text =
        write(TRK_E, {rec(CMD_REL_ENVELOPE, 0, 2), rec(CMD_VOLUME, 0, 10),
                      rec(CMD_QUANTIZE, 0, 4, 0), rec(32, QUARTER), rec(32, QUARTER)});
    EXPECT_EQ(text, "\nsongdata_04:\t;Trk E\n"
                    "\tdb\t$fd,$8a,$20,$0f,$fd,$02,$f4,$0f\t;Trk E; t.mml: 2\n"
                    "\tdb\t$fd,$8a,$20,$0f,$fd,$02,$f4,$0f\t;Trk E; t.mml: 5\n"
                    "\nsongdata_04_lp:\n"
                    "\tdb\t$fc,$ff,$ff\n");
}

// The rest of 960 counts lasts 600 frames. One length byte holds at most 255, so it is split into
// 255, 255 and 90, the last being $5a. The four records of no length only warn, and warnings leave
// error_reported at 0.
TEST_F(GeneratorTest, TimedCommandsOfNoFrameAreDropped) {
    EXPECT_EQ(bytes(TRK_E, {rec(32, 0), rec(CMD_REST, 0), rec(CMD_WAIT, 0), rec(CMD_RELEASE, 0),
                            rec(CMD_WAIT, QUARTER), rec(CMD_REST, 960)}),
              "$f4,$1e,$fc,$ff,$fc,$ff,$fc,$5a");
    EXPECT_EQ(console_.text, "Warning: t.mml      1: frame length is 0\n"
                             "Warning: t.mml      2: frame length is 0\n"
                             "Warning: t.mml      3: frame length is 0\n"
                             "Warning: t.mml      4: frame length is 0\n");
    EXPECT_EQ(console_.diag.error_reported, 0);
}

TEST_F(GeneratorTest, StrayRecordsAreNotDefined) {
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_VOLUME, 0, 3), rec(CMD_SLUR), rec(CMD_TIE, QUARTER),
                            rec(CMD_REPEAT_START), rec(CMD_NOTE_NUMBER, QUARTER)}),
              "$fd,$83");
    EXPECT_EQ(console_.text, "Error  : t.mml      2: Command not defined\n"
                             "Error  : t.mml      3: Command not defined\n"
                             "Error  : t.mml      4: Command not defined\n"
                             "Error  : t.mml      5: Command not defined\n");
    // A flag and not a tally: four errors were printed and it is still 1.
    EXPECT_EQ(console_.diag.error_reported, 1);
}

struct SettingCase {
    CommandRecord record;
    int trk;
    const char* bytes;
};

// What a score can ask for is read as driver events in bytecode_test.cpp;
// values the analyzer refuses still keep to their operand's bits.
TEST_F(GeneratorTest, OperandsKeepToTheirBits) {
    // 130 is $82 and comes out as $02, without its top bit. 99 is $63, and its $40 bit does not
    // reach the written $23. Nothing is reported in either case.
    const SettingCase cases[] = {
        {rec(CMD_TONE_SEQUENCE, 0, 130), TRK_E, "$fe,$02"},
        {rec(CMD_ENVELOPE, 0, 0x45), TRK_P, "$fd,$c5"},
        {rec(CMD_HARD_ENVELOPE, 0, 2, 99), TRK_P, "$fd,$23"},
    };
    for (const SettingCase& c : cases) {
        EXPECT_EQ(bytes(c.trk, {c.record}), c.bytes) << "code " << c.record.cmd;
    }
    EXPECT_EQ(console_.diag.error_reported, 0);
}

// The escape $a1 carries the address of the exit label, and the end $a0 carries the repeat count
// and the address of the start label. Labels are numbered per repeat within the track, and the
// exit label is written even for the second repeat, which has no escape.
TEST_F(GeneratorTest, DriverRepeatsWithEscape) {
    const std::string text = write(
        1, {rec(CMD_DRIVER_REPEAT_START), rec(32, QUARTER), rec(CMD_DRIVER_REPEAT_ESCAPE),
            rec(34, QUARTER), rec(CMD_DRIVER_REPEAT_END, 0, 3), rec(36, QUARTER),
            rec(CMD_DRIVER_REPEAT_START), rec(32, QUARTER), rec(CMD_DRIVER_REPEAT_END, 0, 0x82)});
    EXPECT_EQ(text, "\nsongdata_01:\t;Trk B\n"
                    "\tdb\t$f9,$08"
                    "\nsongdata_01_lp_0000:\n"
                    "\tdb\t$20,$1e,$a1"
                    "\n\tdw\tsongdata_01_lp_exit_0000\n"
                    "\tdb\t$22,$1e,$a0,$03"
                    "\n\tdw\tsongdata_01_lp_0000\n"
                    "songdata_01_lp_exit_0000:\n"
                    "\tdb\t$24,$1e"
                    "\nsongdata_01_lp_0001:\n"
                    "\tdb\t$20,$1e,$a0,$02"
                    "\n\tdw\tsongdata_01_lp_0001\n"
                    "songdata_01_lp_exit_0001:\n"
                    "\nsongdata_01_lp:\n"
                    "\tdb\t$fc,$ff,$ff\n");
    // The first repeat plays its opening note three times and the one after the escape twice, five
    // quarters, and the note behind it makes six. The second repeat is timed with its full count
    // of 130, although the byte written for it is $02.
    EXPECT_DOUBLE_EQ(stats_.track_count[1][0].cnt, 48 * 6 + 48 * 0x82);
}

// A refused record writes nothing, and the first loop point stays in force.
TEST_F(GeneratorTest, MisplacedRepeatMarksAndSecondLoopPointAreRefused) {
    const std::string text =
        write(TRK_E, {rec(CMD_DRIVER_REPEAT_END, 0, 2), rec(CMD_DRIVER_REPEAT_ESCAPE),
                      rec(CMD_LOOP_POINT), rec(32, QUARTER), rec(CMD_LOOP_POINT)});
    EXPECT_EQ(console_.text,
              "Error  : t.mml      1: Data ended by loop depth except 0\n"
              "Error  : t.mml      2: Data ended by loop depth except 0\n"
              "Error  : t.mml      5: Loop point L used more than once in this track\n");
    EXPECT_EQ(text, "\nsongdata_04:\t;Trk E\n"
                    "\nsongdata_04_lp:\n"
                    "\tdb\t$20,$1e,$ff\n");
}

// The inner start is reported and skipped without using up a label number. The first end therefore
// closes the outer start, and the second end finds no open repeat.
TEST_F(GeneratorTest, DriverRepeatsDoNotNest) {
    const std::string text =
        write(TRK_E, {rec(CMD_DRIVER_REPEAT_START), rec(CMD_DRIVER_REPEAT_START), rec(32, QUARTER),
                      rec(CMD_DRIVER_REPEAT_END, 0, 2), rec(CMD_DRIVER_REPEAT_END, 0, 2)});
    EXPECT_EQ(console_.text, "Error  : t.mml      2: Driver repeat |: cannot be nested\n"
                             "Error  : t.mml      5: Data ended by loop depth except 0\n");
    EXPECT_EQ(text, "\nsongdata_04:\t;Trk E\n"
                    "\nsongdata_04_lp_0000:\n"
                    "\tdb\t$20,$1e,$a0,$02"
                    "\n\tdw\tsongdata_04_lp_0000\n"
                    "songdata_04_lp_exit_0000:\n"
                    "\nsongdata_04_lp:\n"
                    "\tdb\t$fc,$ff,$ff\n");
}

TEST_F(GeneratorTest, DriverRepeatWithoutEndWritesItsStartLabelOnly) {
    EXPECT_EQ(write(TRK_E, {rec(CMD_DRIVER_REPEAT_START), rec(32, QUARTER)}),
              "\nsongdata_04:\t;Trk E\n"
              "\nsongdata_04_lp_0000:\n"
              "\tdb\t$20,$1e"
              "\nsongdata_04_lp:\n"
              "\tdb\t$fc,$ff,$ff\n");
    EXPECT_EQ(console_.diag.error_reported, 0);
    // Without an end there is no count to multiply by, so the note is timed once.
    EXPECT_EQ(stats_.track_count[TRK_E][0].frm, 30);
}

TEST_F(GeneratorTest, BankJumps) {
    // A jump without a number goes to the bank after the current one, here from 20 to 21. That is
    // why the explicit jump to 21 that follows is refused.
    banks_.curr_bank = 20;
    const std::string text = write(3, {rec(32, QUARTER), rec(CMD_NEW_BANK), rec(34, QUARTER),
                                       rec(CMD_NEW_BANK, 0, 21), rec(CMD_NEW_BANK, 0, 128)});
    EXPECT_EQ(console_.text, "Error  : t.mml      4: This track already jumped to this bank\n"
                             "Error  : t.mml      5: Bank index out of range\n");
    EXPECT_EQ(text, "\nsongdata_03:\t;Trk D\n"
                    "\tdb\t$fe,$8f,$20,$1e,$ee"
                    "\n\tdb\tbank(songdata_03_bnk021)*2\n"
                    "\tdw\tsongdata_03_bnk021\n"
                    "\n\t.bank\t21\n"
                    "\t.org\t$a000\n"
                    "songdata_03_bnk021:\n"
                    "\tdb\t$22,$1e"
                    "\nsongdata_03_lp:\n"
                    "\tdb\t$fc,$ff,$ff\n");
    EXPECT_EQ(banks_.curr_bank, 21);
    // Another track may jump to the same bank; its origin is not written again.
    EXPECT_EQ(write(5, {rec(CMD_NEW_BANK, 0, 21)}), "\nsongdata_05:\t;Trk F\n"
                                                    "\tdb\t$ee"
                                                    "\n\tdb\tbank(songdata_05_bnk021)*2\n"
                                                    "\tdw\tsongdata_05_bnk021\n"
                                                    "\n\t.bank\t21\n"
                                                    "songdata_05_bnk021:\n"
                                                    "\nsongdata_05_lp:\n"
                                                    "\tdb\t$fc,$ff,$ff\n");
}

// The first jump would go from bank 1 to 2, which the samples occupy. The second asks for bank 4,
// which is out of range once bank switching is off, though BankJumps reaches 21 without that flag.
// Refused jumps leave the current bank as it was.
TEST_F(GeneratorTest, BankJumpsIntoSampleBanksAndBeyondTheLimit) {
    banks_.curr_bank = 1;
    banks_.samples_switch_banks = true;
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_NEW_BANK)}), "");
    banks_.samples_switch_banks = false;
    banks_.no_bank_switching = true;
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_NEW_BANK, 0, 4)}), "");
    EXPECT_EQ(console_.text,
              "Error  : t.mml      1: Cannot use bank 2 or 3 if DPCM size is greater than 0x4000\n"
              "Error  : t.mml      1: Bank index out of range\n");
    EXPECT_EQ(banks_.curr_bank, 1);
}

// A pair is the count, then the frames. 100.5 prints as 101, where rounding ties to even would
// give 100. Track D has a seven-digit count and a six-digit frame number, each one digit wider
// than its column, so the cell grows from 15 characters to 17 and no digit is cut.
TEST_F(GeneratorTest, StatisticsRows) {
    stats_.track_count[0][0] = {48, 30};
    stats_.track_count[1][0] = {100.5, 63};
    stats_.track_count[1][1] = {100.4, 62};
    stats_.track_count[2][0] = {0, 5}; // a cell is blank by its count alone
    stats_.track_count[3][0] = {1234567, 123456};
    for (int i = 0; i < 4; ++i) {
        printTrackRow(console_.out, stats_, i, static_cast<char>('A' + i));
    }
    EXPECT_EQ(console_.text, "   A   |     48      30|               |\n"
                             "   B   |    101      63|    100      62|\n"
                             "   C   |               |               |\n"
                             "   D   | 1234567   123456|               |\n");
}

} // namespace
} // namespace velmoc
