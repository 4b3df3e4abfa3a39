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

constexpr double QUARTER = 48; // 30 frames at tempo 120

// Every test compiles its tracks into a run of its own.
class GeneratorTest : public ::testing::Test {
  protected:
    // Times and writes a track; returns the text written.
    std::string write(int trk, std::initializer_list<CMD> records) {
        CmdList list(records);
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].line = static_cast<int32_t>(i + 1);
        }
        CMD end = rec(CMD_END);
        list.push_back(end);
        const TrackTotals totals = calcTrackTiming(list, console_.diag);
        return test::written([&](Writer& out) { writeTrackData(out, trk, list, totals, run_); });
    }

    // Only the bytes of the "db" lines between the track label and the
    // loop label of a track that has no loop point.
    std::string bytes(int trk, std::initializer_list<CMD> records) {
        const std::string text = write(trk, records);
        std::string found;
        size_t pos = text.find(":\t;Trk ");
        const size_t stop = text.rfind("_lp:\n");
        while ((pos = text.find("\tdb\t", pos)) != std::string::npos && pos < stop) {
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
    TrackRun run_{console_.diag, song_, banks_, stats_, carry_};
};

constexpr int TRK_E = 4; // no start bytes
constexpr int TRK_P = 15;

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
    EXPECT_EQ(stats_.track_count[TRK_E][0].frm, 0);
    EXPECT_EQ(stats_.track_count[TRK_E][0].cnt, 0.0);
}

TEST_F(GeneratorTest, LoopPointEndsTheTrackWithTheEndByteAlone) {
    EXPECT_EQ(write(TRK_E, {rec(32, QUARTER), rec(CMD_LOOP_POINT), rec(34, QUARTER)}),
              "\nsongdata_04:\t;Trk E\n"
              "\tdb\t$20,$1e"
              "\nsongdata_04_lp:\n"
              "\tdb\t$22,$1e,$ff\n");
    EXPECT_DOUBLE_EQ(stats_.track_count[TRK_E][0].cnt, 96);
    EXPECT_EQ(stats_.track_count[TRK_E][0].frm, 60);
    EXPECT_DOUBLE_EQ(stats_.track_count[TRK_E][1].cnt, 48);
    EXPECT_EQ(stats_.track_count[TRK_E][1].frm, 30);
}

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

TEST_F(GeneratorTest, SelfDelayReleasePlaysAnEarlierNote) {
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_REL_ENVELOPE, 0, 2), rec(CMD_VOLUME, 0, 10),
                            rec(CMD_QUANTIZE, 0, 4, 0), rec(CMD_SELF_DELAY, 0, 1), rec(32, QUARTER),
                            rec(34, QUARTER)}),
              "$fd,$8a,$20,$0f,$fd,$02,$f4,$0f,$fd,$8a,$22,$0f,$fd,$02,$20,$0f");
    // "SD255" and "SDOF" turn it off, "SDQR" forgets the notes.
    for (CMD off :
         {rec(CMD_SELF_DELAY, 0, 255), rec(CMD_SELF_DELAY_OFF), rec(CMD_SELF_DELAY_CLEAR)}) {
        EXPECT_EQ(bytes(TRK_E, {rec(CMD_REL_ENVELOPE, 0, 2), rec(CMD_VOLUME, 0, 10),
                                rec(CMD_QUANTIZE, 0, 4, 0), rec(CMD_SELF_DELAY, 0, 1),
                                rec(32, QUARTER), off, rec(34, QUARTER)}),
                  "$fd,$8a,$20,$0f,$fd,$02,$f4,$0f,$fd,$8a,$22,$0f,$fd,$02,$f4,$0f");
    }
}

TEST_F(GeneratorTest, ReleaseToneAndSelfDelayWithLongRelease) {
    // "@@r" alone switches the release to a wait; 300 frames continue with the note byte.
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_TONE_SEQUENCE, 0, 5), rec(CMD_REL_TONE, 0, 6),
                            rec(CMD_SELF_DELAY, 0, 0), rec(CMD_QUANTIZE_FRAMES, 0, 300),
                            rec(32, 480 + 48)}),
              "$fe,$05,$20,$1e,$fe,$06,$20,$ff,$20,$2d");
}

TEST_F(GeneratorTest, RestoringNothingWritesNothing) {
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_REL_ENVELOPE, 0, 2), rec(CMD_QUANTIZE, 0, 4, 0),
                            rec(32, QUARTER), rec(32, QUARTER)}),
              "$20,$0f,$fd,$02,$f4,$0f,$20,$0f,$fd,$02,$f4,$0f");
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_REL_TONE, 0, 3), rec(CMD_QUANTIZE, 0, 4, 0), rec(32, QUARTER),
                            rec(32, QUARTER)}),
              "$20,$0f,$fe,$03,$f4,$0f,$20,$0f,$fe,$03,$f4,$0f");
}

TEST_F(GeneratorTest, ReleaseWithoutSettingsIsAKeyOff) {
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_QUANTIZE, 0, 6, 0), rec(32, QUARTER),
                            rec(CMD_REL_ENVELOPE, 0, 255), rec(32, QUARTER)}),
              "$20,$16,$fc,$08,$20,$16,$fc,$08");
}

TEST_F(GeneratorTest, ReleaseCommandFollowsTheKeyState) {
    // After a held note "k" is the note's release; after a rest it is a key-off
    // continued with waits.
    EXPECT_EQ(bytes(TRK_E, {rec(32, QUARTER), rec(CMD_RELEASE, QUARTER), rec(CMD_REST, QUARTER),
                            rec(CMD_RELEASE, 960)}),
              "$20,$1e,$fc,$1e,$fc,$1e,$fc,$ff,$f4,$ff,$f4,$5a");
    EXPECT_EQ(bytes(TRK_E, {rec(32, QUARTER), rec(CMD_RELEASE, 960)}),
              "$20,$1e,$fc,$ff,$fc,$ff,$fc,$5a");
}

TEST_F(GeneratorTest, TimedCommandsOfNoFrameAreDropped) {
    EXPECT_EQ(bytes(TRK_E, {rec(32, 0), rec(CMD_REST, 0), rec(CMD_WAIT, 0), rec(CMD_RELEASE, 0),
                            rec(CMD_WAIT, QUARTER), rec(CMD_REST, 960)}),
              "$f4,$1e,$fc,$ff,$fc,$ff,$fc,$5a");
    EXPECT_EQ(console_.text, "Warning: t.mml      1: frame length is 0\n"
                             "Warning: t.mml      2: frame length is 0\n"
                             "Warning: t.mml      3: frame length is 0\n"
                             "Warning: t.mml      4: frame length is 0\n");
    EXPECT_EQ(console_.diag.error_flag, 0);
}

TEST_F(GeneratorTest, TiesAndSlursLengthenTheNote) {
    EXPECT_EQ(bytes(TRK_E, {rec(32, QUARTER), rec(CMD_SLUR), rec(34, QUARTER),
                            rec(CMD_TIE, QUARTER), rec(CMD_REST, QUARTER), rec(CMD_TIE, QUARTER),
                            rec(36, QUARTER), rec(CMD_SLUR)}),
              "$20,$5a,$fc,$3c,$24,$1e");
}

TEST_F(GeneratorTest, StrayRecordsAreNotDefined) {
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_VOLUME, 0, 3), rec(CMD_SLUR), rec(CMD_TIE, QUARTER),
                            rec(CMD_REPEAT_START), rec(CMD_NOTE_NUMBER, QUARTER)}),
              "$fd,$83");
    EXPECT_EQ(console_.text, "Error  : t.mml      2: Command not defined\n"
                             "Error  : t.mml      3: Command not defined\n"
                             "Error  : t.mml      4: Command not defined\n"
                             "Error  : t.mml      5: Command not defined\n");
    EXPECT_EQ(console_.diag.error_flag, 1);
}

struct SettingCase {
    CMD record;
    int trk;
    const char* bytes;
};

TEST_F(GeneratorTest, SettingsWriteTheirOpcodeAndOperand) {
    const SettingCase cases[] = {
        {rec(CMD_DETUNE, 0, -5), TRK_E, "$fa,$05"},
        {rec(CMD_DETUNE, 0, 5), TRK_E, "$fa,$85"},
        {rec(CMD_DETUNE, 0, 0), TRK_E, "$fa,$80"},
        {rec(CMD_DETUNE, 0, 255), TRK_E, "$fa,$ff"},
        {rec(CMD_DETUNE, 0, -127), TRK_E, "$fa,$7f"},
        {rec(CMD_TONE, 0, 3), TRK_E, "$fe,$83"},
        {rec(CMD_TONE_SEQUENCE, 0, 3), TRK_E, "$fe,$03"},
        {rec(CMD_TONE_SEQUENCE, 0, 130), TRK_E, "$fe,$02"},
        {rec(CMD_VOLUME, 0, 12), TRK_E, "$fd,$8c"},
        {rec(CMD_ENVELOPE, 0, 3), TRK_E, "$fd,$03"},
        {rec(CMD_ENVELOPE, 0, 255), TRK_E, "$fd,$7f"},
        {rec(CMD_ENVELOPE, 0, 0x45), TRK_P, "$fd,$c5"},
        {rec(CMD_HARD_ENVELOPE, 0, 1, 10), TRK_P, "$fd,$4a"},
        {rec(CMD_HARD_ENVELOPE, 0, 2, 99), TRK_P, "$fd,$23"},
        {rec(CMD_SWEEP, 0, 3, 4), TRK_E, "$f9,$34"},
        {rec(CMD_LFO, 0, 5), TRK_E, "$fb,$05"},
        {rec(CMD_LFO, 0, 255), TRK_E, "$fb,$ff"},
        {rec(CMD_LFO_OFF), TRK_E, "$fb,$ff"},
        {rec(CMD_PITCH_ENVELOPE, 0, 7), TRK_E, "$f8,$07"},
        {rec(CMD_PITCH_ENVELOPE_OFF), TRK_E, "$f8,$ff"},
        {rec(CMD_NOTE_ENVELOPE, 0, 9), TRK_E, "$f7,$09"},
        {rec(CMD_NOTE_ENVELOPE_OFF), TRK_E, "$f7,$ff"},
        {rec(CMD_POKE, 0, 0x4015, 0x10f), TRK_E, "$f5,$15,$40,$0f"},
        {rec(CMD_RAW_DATA, 0, 1, 0x1ff), TRK_E, "$01,$ff"},
        {rec(CMD_HARD_EFFECT, 0, 3), TRK_P, "$f3,$03"},
        {rec(CMD_HARD_EFFECT_OFF), TRK_P, "$f3,$ff"},
        {rec(CMD_MODE, 0, 1), TRK_E, "$f2,$01"},
        {rec(CMD_DRIVER_W, 0, 4), TRK_E, "$f1,$04"},
        {rec(CMD_DRIVER_M, 0, 6), TRK_E, "$ef,$06"},
        {rec(CMD_FM_LFO_FS, 0, 10), 1, "$f9,$08,$ed,$0a"},
        {rec(CMD_FM_LFO_OFF), 1, "$f9,$08,$ed,$ff"},
        {rec(CMD_FM_LFO_FF, 0, 20), 1, "$f9,$08,$ec,$14"},
        {rec(CMD_NOTE_FREQUENCY, QUARTER, 0x123), TRK_E, "$f6,$23,$01,$1e"},
        {rec(CMD_NOTE_FREQUENCY, QUARTER, 2033), TRK_E, "$f6,$f1,$07,$1e"},
        {rec(143, QUARTER), TRK_E, "$8f,$1e"},
        {rec(CMD_TEMPO, 0, 150), TRK_E, ""},
        {rec(CMD_TEMPO_FRAMES, 0, 1, 240), TRK_E, ""},
        {rec(CMD_LENGTH, 24), TRK_E, ""},
        {rec(CMD_TRANSPOSE, 0, 2), TRK_E, ""},
        {rec(CMD_IGNORE), TRK_E, ""},
        {rec(CMD_QUANTIZE, 0, 4, 0), TRK_E, ""},
    };
    for (const SettingCase& c : cases) {
        EXPECT_EQ(bytes(c.trk, {c.record}), c.bytes) << "code " << c.record.cmd;
    }
    EXPECT_EQ(console_.diag.error_flag, 0);
}

TEST_F(GeneratorTest, GateSettings) {
    EXPECT_EQ(
        bytes(TRK_E, {rec(CMD_QUANTIZE, 0, 7, 5), rec(32, QUARTER), rec(CMD_QUANTIZE_FRAMES, 0, 40),
                      rec(32, QUARTER), rec(CMD_QUANTIZE, 0, 8, 0), rec(32, QUARTER)}),
        "$20,$1e,$20,$01,$fc,$1d,$20,$1e");
}

TEST_F(GeneratorTest, PanCombinesWithTheLastPanOfAnyTrack) {
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_PAN, 0, 0x35), rec(CMD_PAN_LEFT, 0, 2),
                            rec(CMD_PAN_CENTER, 0, 7), rec(CMD_PAN_RIGHT, 0, 9)}),
              "$f0,$35,$f0,$25,$f0,$77,$f0,$79");
    EXPECT_EQ(bytes(5, {rec(CMD_PAN_RIGHT, 0, 1)}), "$f0,$71");
    EXPECT_EQ(carry_.panvol, 0x71);
}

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
    EXPECT_DOUBLE_EQ(stats_.track_count[1][0].cnt, 48 * 6 + 48 * 0x82);
}

TEST_F(GeneratorTest, NotesAfterARepeatFollowTheEscapeOfTheLastPass) {
    // With self-delay 1 the release after the repeat plays the note before the
    // escape, not the last note of the body.
    EXPECT_EQ(
        bytes(TRK_E, {rec(CMD_REL_ENVELOPE, 0, 2), rec(CMD_VOLUME, 0, 10),
                      rec(CMD_QUANTIZE, 0, 4, 0), rec(CMD_SELF_DELAY, 0, 1),
                      rec(CMD_DRIVER_REPEAT_START), rec(32, QUARTER), rec(CMD_DRIVER_REPEAT_ESCAPE),
                      rec(34, QUARTER), rec(CMD_DRIVER_REPEAT_END, 0, 2), rec(36, QUARTER)}),
        "$fd,$8a,$20,$0f,$fd,$02,$f4,$0f,$a1,$fd,$8a,$22,$0f,$fd,$02,$20,$0f,$a0,$02,"
        "$fd,$8a,$24,$0f,$fd,$02,$20,$0f");
}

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
    EXPECT_EQ(console_.diag.error_flag, 0);
    EXPECT_EQ(stats_.track_count[TRK_E][0].frm, 30);
}

TEST_F(GeneratorTest, BankJumps) {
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

TEST_F(GeneratorTest, BankJumpsIntoSampleBanksAndBeyondTheLimit) {
    banks_.curr_bank = 1;
    banks_.dpcm_bankswitch = 1;
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_NEW_BANK)}), "");
    banks_.dpcm_bankswitch = 0;
    banks_.dont_bankswitch = 1;
    EXPECT_EQ(bytes(TRK_E, {rec(CMD_NEW_BANK, 0, 4)}), "");
    EXPECT_EQ(console_.text,
              "Error  : t.mml      1: Cannot use bank 2 or 3 if DPCM size is greater than 0x4000\n"
              "Error  : t.mml      1: Bank index out of range\n");
    EXPECT_EQ(banks_.curr_bank, 1);
}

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
