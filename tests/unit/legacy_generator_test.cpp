#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "base/writer.h"
#include "compiler/generator.h"
#include "compiler/legacy_command.h"
#include "compiler/legacy_generator.h"
#include "compiler/legacy_timing.h"
#include "compiler/statistics.h"
#include "pipeline/result_table.h"
#include "pipeline/track_loop.h"
#include "source/classifier.h"
#include "source/legacy_reader.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using test::rec;

constexpr double QUARTER = 48; // 30 frames at tempo 120
constexpr int TRK_P = 6;

// The bytes of the "db" lines of a track's text up to the loop label of a
// track that has no loop point, joined by commas.
std::string dbBytes(const std::string& text) {
    std::string found;
    const size_t stop = text.rfind("_lp:\n");
    for (size_t pos = 0; (pos = text.find("\tdb\t", pos)) != std::string::npos && pos < stop;) {
        pos += 4;
        if (!found.empty()) {
            found += ',';
        }
        found += text.substr(pos, text.find('\n', pos) - pos);
    }
    return found;
}

// Every test compiles its tracks into a run of its own, with labels named
// after a song data file "song.h".
class LegacyGeneratorTest : public testing::Test {
  protected:
    // Times and writes a track of hand-made records, numbered from line 1;
    // returns the text written.
    std::string write(int trk, std::initializer_list<CommandRecord> records) {
        RecordList list(records);
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].line = static_cast<int32_t>(i + 1);
        }
        CommandRecord end = rec(CMD_END);
        end.line = 0;
        list.push_back(end);
        const TrackTotals totals = timeLegacyTrack(list);
        return test::written([&](Writer& out) { writeLegacyTrack(out, trk, list, totals, run_); });
    }

    // Only the bytes of the "db" lines of a track that has no loop point.
    std::string bytes(int trk, std::initializer_list<CommandRecord> records) {
        return dbBytes(write(trk, records));
    }

    std::string messages() { return std::exchange(console_.text, std::string()); }

    test::Console console_;
    Song song_;
    Banks banks_;
    Statistics stats_;
    CrossTrack carry_;
    TrackRun run_{console_.diag, song_, banks_, stats_, carry_, "song"};
};

TEST_F(LegacyGeneratorTest, PositionsAreTruncatedAndLinesHaveNoComment) {
    // 25 counts are 15.625 frames: the notes end at 15, 31, 46 and 62.
    EXPECT_EQ(write(0, {rec(48, 25), rec(48, 25), rec(48, 25), rec(48, 25)}),
              "\nsong_00:\n"
              "\tdb\t$30,$0f,$30,$10,$30,$0f,$30,$10\n"
              "\nsong_00_lp:\n"
              "\tdb\t$fc,$ff,$ff\n");
    EXPECT_DOUBLE_EQ(stats_.track_count[0][0].cnt, 100);
    EXPECT_EQ(stats_.track_count[0][0].frm, 62);
    EXPECT_EQ(stats_.track_count[0][1].cnt, 0.0);
    EXPECT_EQ(stats_.track_count[0][1].frm, 0);
}

TEST_F(LegacyGeneratorTest, AfterTheLoopPointDurationsComeFromTheLoopPositions) {
    // The loop point is at 15.625 frames: from there the notes end at 15 and
    // 31 frames, where the positions from the start would give 16 and 15.
    EXPECT_EQ(write(3, {rec(48, 25), rec(CODE_LOOP_POINT), rec(48, 25), rec(48, 25),
                        rec(CMD_REST, 25), rec(CODE_WAIT, 25)}),
              "\nsong_03:\n"
              "\tdb\t$30,$0f"
              "\nsong_03_lp:\n"
              "\tdb\t$30,$0f,$30,$10,$fc,$0f,$f4,$10\n"
              "\tdb\t$ff\n");
    EXPECT_DOUBLE_EQ(stats_.track_count[3][0].cnt, 125);
    EXPECT_EQ(stats_.track_count[3][0].frm, 78);
    EXPECT_DOUBLE_EQ(stats_.track_count[3][1].cnt, 100);
    EXPECT_EQ(stats_.track_count[3][1].frm, 62);
}

TEST_F(LegacyGeneratorTest, DriverRepeatsAddTruncatedPasses) {
    // Each pass of 25 counts is 15.625 frames, truncated to 15 for the other
    // passes: 3 passes end at 45 frames, not at 46.
    EXPECT_EQ(
        write(0, {rec(CODE_DRIVER_REPEAT_START), rec(48, 25), rec(CODE_DRIVER_REPEAT_END, 0, 3)}),
        "\nsong_00:\n"
        "\nsong_00_lp_0000:\n"
        "\tdb\t$30,$0f,$a0,$03"
        "\n\tdw\tsong_00_lp_0000\n"
        "song_00_lp_exit_0000:\n"
        "\nsong_00_lp:\n"
        "\tdb\t$fc,$ff,$ff\n");
    EXPECT_DOUBLE_EQ(stats_.track_count[0][0].cnt, 75);
    EXPECT_EQ(stats_.track_count[0][0].frm, 45);
    // With an escape the last pass ends there: 31.25 + 31 + 15 frames.
    EXPECT_EQ(write(1, {rec(CODE_DRIVER_REPEAT_START), rec(48, 25), rec(CODE_DRIVER_REPEAT_ESCAPE),
                        rec(50, 25), rec(CODE_DRIVER_REPEAT_END, 0, 3),
                        rec(CODE_DRIVER_REPEAT_START), rec(CODE_DRIVER_REPEAT_END, 0, 2)}),
              "\nsong_01:\n"
              "\nsong_01_lp_0000:\n"
              "\tdb\t$30,$0f,$a1"
              "\n\tdw\tsong_01_lp_exit_0000\n"
              "\tdb\t$32,$10,$a0,$03"
              "\n\tdw\tsong_01_lp_0000\n"
              "song_01_lp_exit_0000:\n"
              "\nsong_01_lp_0001:\n"
              "\tdb\t$a0,$02"
              "\n\tdw\tsong_01_lp_0001\n"
              "song_01_lp_exit_0001:\n"
              "\nsong_01_lp:\n"
              "\tdb\t$fc,$ff,$ff\n");
    EXPECT_DOUBLE_EQ(stats_.track_count[1][0].cnt, 125);
    EXPECT_EQ(stats_.track_count[1][0].frm, 77);
}

TEST_F(LegacyGeneratorTest, TempoChangesTheFramesOfWhatFollows) {
    // 48 counts at tempo 150 are 24 frames; at tempo 0 they take none.
    EXPECT_EQ(bytes(0, {rec(CODE_TEMPO, 0, 150), rec(48, QUARTER), rec(CODE_TEMPO, 0, 0),
                        rec(48, QUARTER), rec(CODE_TEMPO, 0, 120), rec(48, 960)}),
              "$30,$18,$30,$ff,$f4,$ff,$f4,$5a");
    EXPECT_EQ(messages(), "Warning: t.mml      4: frame length is 0\n");
    // A negative tempo left by its error makes negative lengths: a rest or
    // wait writes nothing, a note sounds one frame.
    EXPECT_EQ(bytes(0, {rec(CODE_TEMPO, 0, -120), rec(CMD_REST, QUARTER), rec(CODE_WAIT, QUARTER),
                        rec(CODE_QUANTIZE, 0, 4), rec(48, QUARTER)}),
              "$30,$01");
    EXPECT_EQ(messages(), "");
}

TEST_F(LegacyGeneratorTest, NoteBytes) {
    // A frequency note writes eleven bits of its value; the codes -3 to -1
    // are the notes 13 to 15.
    EXPECT_EQ(bytes(0, {rec(CODE_NOTE_FREQUENCY, QUARTER, 0x1234), rec(-3, QUARTER),
                        rec(-1, QUARTER), rec(CMD_NOTE_MAX, QUARTER)}),
              "$f6,$34,$02,$1e,$0d,$1e,$0f,$1e,$8f,$1e");
}

// Ties, slurs and the loop point are read as driver events in
// bytecode_test.cpp; here what takes no time.
TEST_F(LegacyGeneratorTest, ZeroLengths) {
    // A note of no time is reported at its last tie, a rest at what follows.
    EXPECT_EQ(bytes(0, {rec(48, 0), rec(CODE_TIE, 0), rec(CMD_REST, 0), rec(CODE_TEMPO, 0, 120),
                        rec(CODE_WAIT, 0)}),
              "");
    EXPECT_EQ(messages(), "Warning: t.mml      2: frame length is 0\n"
                          "Warning: t.mml      4: frame length is 0\n"
                          "Warning: t.mml      0: frame length is 0\n");
}

struct SettingCase {
    int trk;
    std::vector<CommandRecord> records;
    const char* bytes;
};

// What a score can ask for is read as driver events in bytecode_test.cpp;
// here values the analyzer refuses, which still keep to their operand's bits,
// and records that no row names, which write nothing.
TEST_F(LegacyGeneratorTest, OperandsKeepToTheirBits) {
    const SettingCase cases[] = {
        {0, {rec(CODE_ENVELOPE, 0, 200)}, "$fd,$48"},
        {TRK_P, {rec(CODE_ENVELOPE, 0, 200)}, "$fd,$c8"},
        {0, {rec(CODE_VOLUME, 0, 60)}, "$fd,$9c"},
        {0,
         {rec(CODE_LENGTH, 24), rec(CODE_TEMPO, 0, 120), rec(CMD_IGNORE), rec(CODE_SLUR),
          rec(CODE_TIE, 0), rec(CODE_TUPLET_START), rec(203, 24)},
         ""},
    };
    for (const SettingCase& c : cases) {
        RecordList list(c.records);
        list.push_back(rec(CMD_END));
        const TrackTotals totals = timeLegacyTrack(list);
        const std::string text =
            test::written([&](Writer& out) { writeLegacyTrack(out, c.trk, list, totals, run_); });
        EXPECT_EQ(dbBytes(text), c.bytes) << c.records.front().cmd;
    }
    EXPECT_EQ(messages(), "");
}

TEST_F(LegacyGeneratorTest, BankJumpsRunOnAcrossTracks) {
    const std::string jump0 = "\tdb\t$ee"
                              "\n\tdb\tbank(song_bnk000)\n"
                              "\tdw\tsong_bnk000\n"
                              "\n\t.bank\tDATA_BANK+0\n"
                              "\t.org\t$4000\n\n"
                              "song_bnk000:\n";
    EXPECT_EQ(write(0, {rec(CODE_NEW_BANK, 0, 5)}),
              "\nsong_00:\n" + jump0 + "\nsong_00_lp:\n\tdb\t$fc,$ff,$ff\n");
    EXPECT_EQ(write(1, {rec(48, QUARTER), rec(CODE_NEW_BANK), rec(48, QUARTER)}),
              "\nsong_01:\n"
              "\tdb\t$30,$1e,$ee"
              "\n\tdb\tbank(song_bnk001)\n"
              "\tdw\tsong_bnk001\n"
              "\n\t.bank\tDATA_BANK+1\n"
              "\t.org\t$4000\n\n"
              "song_bnk001:\n"
              "\tdb\t$30,$1e"
              "\nsong_01_lp:\n"
              "\tdb\t$fc,$ff,$ff\n");
    EXPECT_EQ(banks_.next_data_bank, 2);
    // Banks the sample tables took come first.
    banks_.next_data_bank = 3;
    EXPECT_NE(write(0, {rec(CODE_NEW_BANK)}).find("song_bnk003:\n"), std::string::npos);
    EXPECT_EQ(banks_.next_data_bank, 4);
    EXPECT_EQ(messages(), "");
}

TEST_F(LegacyGeneratorTest, LabelsThatWouldRepeatAreRefused) {
    EXPECT_EQ(write(0, {rec(CODE_LOOP_POINT), rec(CODE_LOOP_POINT), rec(CODE_DRIVER_REPEAT_START),
                        rec(CODE_DRIVER_REPEAT_START), rec(CODE_NEW_BANK),
                        rec(CODE_DRIVER_REPEAT_END, 0, 2), rec(CODE_DRIVER_REPEAT_END, 0, 2),
                        rec(CODE_DRIVER_REPEAT_ESCAPE)}),
              "\nsong_00:\n"
              "\nsong_00_lp:\n"
              "\nsong_00_lp_0000:\n"
              "\tdb\t$a0,$02"
              "\n\tdw\tsong_00_lp_0000\n"
              "song_00_lp_exit_0000:\n"
              "\tdb\t$ff\n");
    EXPECT_EQ(messages(), "Error  : t.mml      2: Loop point L used more than once in this track\n"
                          "Error  : t.mml      4: Driver repeat |: cannot be nested\n"
                          "Error  : t.mml      5: Bank jump NB inside a driver repeat\n"
                          "Error  : t.mml      7: Data ended by loop depth except 0\n"
                          "Error  : t.mml      8: Data ended by loop depth except 0\n");
    EXPECT_EQ(banks_.next_data_bank, 0);
}

TEST_F(LegacyGeneratorTest, ARepeatLeftOpenAfterAnEscapeIsReportedAtItsFirstEscape) {
    write(0, {rec(CODE_DRIVER_REPEAT_START), rec(48, 25), rec(CODE_DRIVER_REPEAT_ESCAPE),
              rec(50, 25), rec(CODE_DRIVER_REPEAT_ESCAPE)});
    EXPECT_EQ(messages(), "Error  : t.mml      3: Data ended by loop depth except 0\n");
    // Open without an escape, or open again after a closed repeat's escape.
    write(1, {rec(CODE_DRIVER_REPEAT_START), rec(48, 25)});
    write(2, {rec(CODE_DRIVER_REPEAT_START), rec(CODE_DRIVER_REPEAT_ESCAPE),
              rec(CODE_DRIVER_REPEAT_END, 0, 2), rec(CODE_DRIVER_REPEAT_START), rec(48, 25)});
    EXPECT_EQ(messages(), "");
}

TEST_F(LegacyGeneratorTest, ATrackWritesAtMostItsLimitOfBytes) {
    // Two bytes per "x": the last one passes the limit.
    RecordList list(TRACK_BYTES_MAX / 2 + 1, rec(CODE_RAW_DATA, 0, 1, 2));
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].line = static_cast<int32_t>(i + 1);
    }
    list.push_back(rec(CMD_END));
    const TrackTotals totals = timeLegacyTrack(list);
    const std::string text =
        test::written([&](Writer& out) { writeLegacyTrack(out, 0, list, totals, run_); });
    EXPECT_EQ(messages(), "Error  : t.mml 524289: Track data too long\n");
    const std::string tail = "\tdb\t$01,$02,$01,$02,$01,$02,$01,$02\n\nsong_00_lp:\n\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(LegacyGeneratorTest, ResultTable) {
    stats_.track_count[0][0] = {100.9, 63};
    stats_.track_count[0][1] = {48.5, 30};
    stats_.track_count[1][0] = {0, 5};
    stats_.track_count[2][0] = {1234567, 99999};
    const char* caption = "              A(cnt/frm)   B(cnt/frm)   C(cnt/frm)";
    const std::string rule(77, '-');
    EXPECT_EQ(test::written([&](Writer& out) { printTrackColumns(out, stats_, caption, 0, 2); }),
              std::string(caption) + "\n" + rule + "\n" +
                  "Total Count :   100/   63 ------/----- 1234567/99999 \n"
                  " Loop Count :    48/   30 ------/----- ------/----- \n" +
                  rule + "\n\n");
}

// Through the legacy reader and classifier: a whole track of a score, with
// the octave and the pan byte going on to the next track.
TEST_F(LegacyGeneratorTest, TracksOfAScore) {
    test::ScratchDir dir;
    const std::string name =
        dir.write("song.mml", "A t150 l8 o4 c d L e P$35 o5\nB PL2 c {c d r}4 {c d\n");
    Source source;
    LineRecord* line_table = readLegacyScore(source, console_.diag, name.c_str());
    ASSERT_NE(line_table, nullptr);
    Banks banks;
    classifyLines(line_table, 0, LEGACY_LINES, source, song_, banks, console_.diag);
    run_.lines = indexTrackLines(line_table);
    const CompiledTracks compiled = {1, 1};
    std::string text = test::written(
        [&](Writer& out) { compileTrackList(LEGACY_PROFILE, out, run_, compiled, name.c_str()); });
    EXPECT_EQ(text, "\nsong_00:\n"
                    "\tdb\t$30,$0c,$32,$0c"
                    "\nsong_00_lp:\n"
                    "\tdb\t$34,$0c,$f0,$35,$ff\n"
                    "\nsong_01:\n"
                    "\tdb\t$f0,$25,$40,$1e,$40,$0f,$42,$0f\n"
                    "\tdb\t$fc,$1e,$40,$1e,$42,$1e"
                    "\nsong_01_lp:\n"
                    "\tdb\t$fc,$ff,$ff\n");
    EXPECT_EQ(messages(), "Error  : " + name + "      2: Data ended by Continuation note\n");
    EXPECT_DOUBLE_EQ(stats_.track_count[0][0].cnt, 72);
    EXPECT_EQ(stats_.track_count[0][0].frm, 36);
    EXPECT_DOUBLE_EQ(stats_.track_count[0][1].cnt, 24);
    EXPECT_EQ(stats_.track_count[0][1].frm, 12);
    EXPECT_DOUBLE_EQ(stats_.track_count[1][0].cnt, 240);
    EXPECT_EQ(stats_.track_count[1][0].frm, 150);
}

} // namespace
} // namespace velmoc
