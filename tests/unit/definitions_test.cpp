/*
 * Checks how definitions in a score are found, parsed into tables and written out as assembler
 * data. Scores are written to a scratch file, read and classified into a line table, and an index
 * over that table drives either the walk with a kind that only logs its calls or the real parsers
 * and writers. Results are compared as exact text: the log, the console messages and the written
 * tables. A score has to be classified before errorLine is used, since the expected messages carry
 * the name of the latest file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/output_file.h"
#include "base/writer.h"
#include "definitions/chip_tone.h"
#include "definitions/lfo.h"
#include "definitions/sequence.h"
#include "definitions/walk.h"
#include "format/bank.h"
#include "pipeline/definition_phase.h"
#include "source/classifier.h"
#include "source/reader.h"
#include "source/strings.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

// Reads and classifies score texts written to the test's scratch folder; every
// test starts with a fresh run and empty definition tables.
class DefinitionsTest : public ::testing::Test {
  protected:
    LineRecord* classify(const std::string& text) {
        // The tables borrow the names, which therefore outlive the test's reads.
        names_.push_back(
            scratch_.write("definitions_" + std::to_string(names_.size()) + ".mml", text));
        // Returns null when the score can't be read, in which case nothing is classified and the
        // calling test stops at its own assertion. The file can be deleted right after this call,
        // as the later steps work on the table in memory.
        LineRecord* table = readScore(source_, diag(), names_.back().c_str());
        std::filesystem::remove(names_.back());
        if (table != nullptr) {
            classifyLines(table, 0, VELMOC_LINES, source_, song_, banks_, diag());
        }
        return table;
    }

    // What `run` prints to the console.
    template <class Run> std::string printed(Run&& run) {
        // The console text grows over the whole test, so the length before the run marks where its
        // own output starts.
        const size_t from = console_.text.size();
        run();
        return console_.text.substr(from);
    }

    std::string errorLine(int line, const char* text) const {
        char buf[512];
        // Uses the name of the last classified score; the number is padded to six places, as the
        // console prints it. Longer text than the buffer holds would be cut, not overrun.
        std::snprintf(buf, sizeof buf, "Error  : %s %6d: %s\n", names_.back().c_str(), line, text);
        return buf;
    }

    Diagnostics& diag() { return console_.diag; }

    // The struct keyword declares WalkCase in the enclosing namespace here, which lets the type be
    // defined further down.
    void checkWalk(const struct WalkCase& c);

    test::ScratchDir scratch_;
    // A deque leaves its elements where they are when one is added at the end, so the name
    // pointers held by earlier tables stay valid; a vector could move the strings. It also stands
    // before source_ and is therefore destroyed after it.
    std::deque<std::string> names_;
    test::Console console_;
    Source source_;
    Song song_;
    Banks banks_;
    std::unique_ptr<Definitions> defs_ = std::make_unique<Definitions>();
};

// Records what the walk asks of a kind: numbers are values, "b" is a bad one,
// and "}" without any value is refused.
class RecordingKind : public DefinitionKind {
  public:
    // Bad values are reported as ERR_PSG_TONE_WRONG for whichever status is given; the status
    // chooses which kind of definition line the walk offers.
    RecordingKind(Diagnostics& diag, Reporting reporting, int status = STATUS_TONE)
        : DefinitionKind(diag, status, ERR_PSG_TONE_WRONG, reporting) {}

    void begin(int no, const SourcePlace& first) override {
        log += "begin " + std::to_string(no) + "@" + std::to_string(first.line) + ";";
        // Counted afresh for each definition, so that end() judges a block by its own values and
        // not by those of the one before.
        values = 0;
    }
    ErrorNo value(Scanner& scan) override {
        // Refuses without reading the byte or logging a value, so a bad value shows up in the log
        // only through the fail that follows.
        if (scan.peek() == 'b') {
            return error;
        }
        const Number number = scan.readNumber();
        log += "v" + std::to_string(number.value) + ";";
        ++values;
        // A number that used no bytes means there was none, although its value has already been
        // logged.
        return number.used == 0 ? error : NO_ERROR;
    }
    ErrorNo end() override {
        log += "end;";
        // Gives an error different from the kind's own, which lets the cases tell a refused "}"
        // from a refused value.
        return values == 0 ? ERR_PARAMETER_LACKING : NO_ERROR;
    }
    void fail() override { log += "fail;"; }
    void finish(const SourcePlace& reached) override {
        log += "finish@" + std::to_string(reached.line) + ";";
        // Copies the name into a string, so it can be compared after the walk; with several
        // definitions the last one finished remains.
        finish_file = reached.file;
    }

    std::string log;
    std::string finish_file;
    int values = 0;
};

struct WalkCase {
    const char* text;
    Reporting reporting;
    const char* log;
    // Line and error number of each message, in the order in which they must be printed.
    std::vector<std::pair<int, ErrorNo>> errors;
};

// Walks the case's score with a recording kind and compares what it was asked
// and what it reported.
void DefinitionsTest::checkWalk(const WalkCase& c) {
    SCOPED_TRACE(c.text);
    LineRecord* table = classify(c.text);
    ASSERT_NE(table, nullptr);
    RecordingKind kind(diag(), c.reporting);
    const std::string out = printed([&] { walkDefinitions(DefinitionIndex(table), kind); });
    std::string expected;
    for (const auto& [line, no] : c.errors) {
        // All messages are joined and compared as one string, so a missing, extra or misplaced
        // message fails the case.
        expected += errorLine(line, ERROR_MESSAGES[no].english);
    }
    EXPECT_EQ(kind.log, c.log);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(kind.finish_file, names_.back());
}

TEST_F(DefinitionsTest, WalkReportsAndResumesByStyle) {
    const WalkCase cases[] = {
        {"@0 = {\n1\n\n2 }\n", Reporting::FIRST_LINE, "begin 0@1;v1;v2;end;finish@4;", {}},
        {"@0 = {\n1\n\n2 }\n", Reporting::CURRENT_LINE, "begin 0@1;v1;v2;end;finish@4;", {}},
        {"@0 = { 1\nb 2\n3 }\n",
         Reporting::FIRST_LINE,
         "begin 0@1;v1;fail;finish@1;",
         {{1, ERR_PSG_TONE_WRONG}, {2, ERR_PSG_TONE_WRONG}, {3, ERR_PSG_TONE_WRONG}}},
        {"@0 = { 1\nb 2\n3 }\n",
         Reporting::CURRENT_LINE,
         "begin 0@1;v1;fail;finish@2;",
         {{2, ERR_PSG_TONE_WRONG}, {3, ERR_PSG_TONE_WRONG}}},
        {"@0 = {\n}\n",
         Reporting::FIRST_LINE,
         "begin 0@1;end;fail;finish@1;",
         {{1, ERR_PARAMETER_LACKING}, {2, ERR_PSG_TONE_WRONG}}},
        {"@0 = {\n}\n",
         Reporting::CURRENT_LINE,
         "begin 0@1;end;fail;finish@2;",
         {{1, ERR_PARAMETER_LACKING}}},
        {"#TITLE x\n@3 = { 1\n",
         Reporting::FIRST_LINE,
         "begin 3@2;v1;fail;finish@2;",
         {{2, ERR_PSG_TONE_WRONG}}},
        {"#TITLE x\n@3 = { 1\n",
         Reporting::CURRENT_LINE,
         "begin 3@2;v1;fail;finish@3;",
         {{3, ERR_PSG_TONE_WRONG}}},
        {"@1 = { 1, 2 }\n@2 = {3}\n",
         Reporting::FIRST_LINE,
         "begin 1@1;v1;v2;end;finish@1;begin 2@2;v3;end;finish@2;",
         {}},
    };
    for (const WalkCase& c : cases) {
        checkWalk(c);
    }
}

// A definition whose "}" only a comment holds reads on with the next further
// line of any kind; the lines it passes over are never looked at, unless an
// error sends the walk back to the line after its first line.
TEST_F(DefinitionsTest, WalkSkipsTheLinesADefinitionPassesOver) {
    const char* other_kinds = "@0 = { 1 ; }\n@V0 = { 5\n6 }\n@1 = { 2 }\n@2 = { 3\n4 }\n";
    const char* own_kind = "@0 = { 1 ; }\n@1 = { 2 }\n@V0 = { 5\n6 }\n";
    const char* with_error = "@0 = { 1 ; }\n@1 = { 2 }\n@V0 = { 5\nb }\n";
    const char* read_on = "begin 0@1;v1;v6;end;finish@3;begin 1@4;v2;end;finish@4;"
                          "begin 2@5;v3;v4;end;finish@6;";
    const WalkCase cases[] = {
        {other_kinds, Reporting::FIRST_LINE, read_on, {}},
        {other_kinds, Reporting::CURRENT_LINE, read_on, {}},
        {own_kind, Reporting::FIRST_LINE, "begin 0@1;v1;v6;end;finish@4;", {}},
        {own_kind, Reporting::CURRENT_LINE, "begin 0@1;v1;v6;end;finish@4;", {}},
        {with_error,
         Reporting::FIRST_LINE,
         "begin 0@1;v1;fail;finish@1;begin 1@2;v2;end;finish@2;",
         {{1, ERR_PSG_TONE_WRONG}}},
        {with_error,
         Reporting::CURRENT_LINE,
         "begin 0@1;v1;fail;finish@4;",
         {{4, ERR_PSG_TONE_WRONG}}},
    };
    for (const WalkCase& c : cases) {
        checkWalk(c);
    }
}

// An included table is read whole at its #INCLUDE line, except where a
// definition passes over that line; one index serves every kind.
TEST_F(DefinitionsTest, WalkEntersIncludedTablesItDoesNotPassOver) {
    // Holds one definition of each kind under test, so every entry into this table leaves one mark
    // in the log of either kind.
    const std::string inner = scratch_.write("inner.mml", "@5 = { 7 }\n@FM3 = { 9 }\n");
    const std::string include = "#INCLUDE " + inner + "\n";
    LineRecord* table =
        classify(include + "@0 = { 1 ; }\n" + include + "@V0 = { 5\n6 }\n" + include);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(console_.text, "");
    // Built once and used for all four walks below, which shows that a walk leaves the index as it
    // was.
    const DefinitionIndex index(table);
    const struct {
        int status;
        const char* log;
    } kinds[] = {
        {STATUS_TONE, "begin 5@1;v7;end;finish@1;begin 0@2;v1;v6;end;finish@5;"
                      "begin 5@1;v7;end;finish@1;"},
        {STATUS_FM_TONE, "begin 3@2;v9;end;finish@2;begin 3@2;v9;end;finish@2;"
                         "begin 3@2;v9;end;finish@2;"},
    };
    for (const auto& k : kinds) {
        for (const Reporting reporting : {Reporting::FIRST_LINE, Reporting::CURRENT_LINE}) {
            SCOPED_TRACE(k.status);
            RecordingKind kind(diag(), reporting, k.status);
            EXPECT_EQ(printed([&] { walkDefinitions(index, kind); }), "");
            EXPECT_EQ(kind.log, k.log);
            // The last include is the last thing read in both kinds, so the name must be that of
            // the included file and not of the score.
            EXPECT_EQ(kind.finish_file, inner);
        }
    }
}

TEST_F(DefinitionsTest, FailedHardEffectRowKeepsItsValues) {
    // The 300 is out of range and fails the first row after 10 and 20 have been read. The second
    // row is valid.
    LineRecord* table = classify("@MH0 = { 10, 20, 300, 1 }\n@MH1 = { 1 2 3 4 }\n");
    ASSERT_NE(table, nullptr);
    const HardEffectRow* hard_effect_tbl = defs_->hard_effect_tbl;
    EXPECT_EQ(printed([&] {
                  parseFdsHardEffects(DefinitionIndex(table), defs_->hard_effect_tbl, diag());
              }),
              errorLine(1, "LFO definition is wrong"));
    // The first cell is 0 for the failed row, yet the values already read are still in the cells
    // after it, as the output below shows.
    EXPECT_EQ(hard_effect_tbl[0][0], 0);
    // The highest row in use plus one: @MH1 is valid, so the count is 2 and the failed row 0 is
    // written as well.
    const int max = hardEffectRowsUsed(hard_effect_tbl, HARD_EFFECT_ROWS);
    EXPECT_EQ(max, 2);

    const std::string text =
        test::written([&](Writer& out) { writeFdsHardEffects(out, hard_effect_tbl, "fds", max); });
    // Row 0 still shows 10 as $0a and 20 as $14, while its third and fourth values, never stored,
    // come out as $80 and $00. In row 1 the same places hold $83 and $04, from 3 and 4.
    EXPECT_EQ(text, "fds_effect_select:\n"
                    "\tdb\t$0a,$84,$80,$85,$00,$87,$80,$88\n"
                    "\tdb\t$00,$86,$14,$87,$00,$ff,$00,$00\n"
                    "\tdb\t$01,$84,$83,$85,$00,$87,$80,$88\n"
                    "\tdb\t$04,$86,$02,$87,$00,$ff,$00,$00\n");
}

TEST_F(DefinitionsTest, CheckLoopCompletesRows) {
    const std::vector<std::vector<int32_t>> rows = {
        {1, 2, SEQ_END_MARK},
        {SEQ_END_MARK},
        {SEQ_LOOP_MARK, SEQ_END_MARK},
        {1, SEQ_LOOP_MARK, 2, SEQ_END_MARK},
    };
    // A row without a loop mark gets one before its last value, so it repeats that value; a row
    // with only an end mark gets it before the end. Rows that already have a mark stay as they
    // are.
    const std::vector<std::vector<int32_t>> completed = {
        {1, SEQ_LOOP_MARK, 2, SEQ_END_MARK},
        {SEQ_LOOP_MARK, SEQ_END_MARK},
        {SEQ_LOOP_MARK, SEQ_END_MARK},
        {1, SEQ_LOOP_MARK, 2, SEQ_END_MARK},
    };
    SeqRow* tone_tbl = defs_->tone_tbl;
    for (size_t r = 0; r < rows.size(); ++r) {
        // Cell 0 holds the number of cells that follow, end mark included. Using every second row
        // leaves empty rows between, which must not end the pass early.
        tone_tbl[2 * r][0] = static_cast<int32_t>(rows[r].size());
        std::copy(rows[r].begin(), rows[r].end(), &tone_tbl[2 * r][1]);
    }
    // The last row filled is 2 * 3 = 6, so the result is 7.
    EXPECT_EQ(completeSequenceLoops(tone_tbl, SEQ_ROWS), 7);
    for (size_t r = 0; r < rows.size(); ++r) {
        const int32_t* row = tone_tbl[2 * r];
        // The length is taken from the row's own count, so this also checks that the count grew
        // where a mark was put in, as from 3 to 4 in the first row.
        EXPECT_EQ(std::vector<int32_t>(row + 1, row + 1 + row[0]), completed[r]) << r;
    }
    // With no rows to look at the result is 0, even though the table is filled.
    EXPECT_EQ(completeSequenceLoops(tone_tbl, 0), 0);
}

// Failed rows are written like undefined ones, and a failed highest row
// lowers the table's maximum.
TEST_F(DefinitionsTest, PhaseWritesFailedRowsAsUndefined) {
    std::string ones;
    // A waveform row takes 32 values, written below as four lines of eight bytes.
    for (int k = 0; k < 32; ++k) {
        ones += " 1";
    }
    // Mixes valid rows with refused ones: @V1 fails between two good rows and must leave a gap,
    // while @V3, @MP1, @OP3 and @FM1 are the highest of their kinds and must vanish from the
    // count.
    LineRecord* table = classify("@V0 = { 1 }\n@V1 = { 64 }\n@V2 = { 2 }\n@V3 = { 99 }\n"
                                 "@MP0 = { 1 2 3 }\n@MP1 = { 1 2 }\n"
                                 "@N0 = { 0, 1 2 3 }\n@N1 = { 0, 1 2 3 4 }\n"
                                 "@MW0 = { 8 }\n@MW1 = {" +
                                 ones + " }\n@OP3 = { 1 2 }\n@FM1 = { 1 }\n");
    ASSERT_NE(table, nullptr);
    const std::string tone_file = scratch_.file("effect.h");
    // The maxima come from the rows that parsed without error and have to be handed to the writer
    // together with the same tables.
    const TableMaxima maxima =
        readDefinitions(VELMOC_PROFILE, table, *defs_, banks_, source_.inputs, diag());
    // 0 once the tone/envelope file has been created and written whole.
    int result = -1;
    {
        // The block ends the output file's life before the text is read back.
        const OutputPlace place(tone_file);
        OutputFile effect(place);
        ASSERT_TRUE(effect.isOpen());
        writeToneEnvelopeFile(VELMOC_PROFILE, effect.out(), *defs_, maxima, banks_, song_,
                              scratch_.file("song.h"));
        // Without a successful commit the result stays negative and the check after the block
        // fails.
        result = effect.commit() ? 0 : -1;
    }
    std::ifstream in(tone_file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    EXPECT_EQ(result, 0);

    // Four of these lines make up the failed waveform row 0, which is still written because row 1
    // is valid.
    const std::string zeros = "\tdb\t$00,$00,$00,$00,$00,$00,$00,$00\n";
    const std::string eights = "\tdb\t$01,$01,$01,$01,$01,$01,$01,$01\n";
    // The gap at @V1 appears as a 0 pointer in both tables, and @V3 has no entry at all. A single
    // value loops on itself, so the loop label stands right beside the start label. Wave samples
    // are packed two to a byte with the first in the low half: 1 2 3 4 becomes $21,$43.
    const std::string expected = "softenve_table:\n"
                                 "\tdw\tsoftenve_000\n"
                                 "\tdw\t0\n"
                                 "\tdw\tsoftenve_002\n"
                                 "softenve_lp_table:\n"
                                 "\tdw\tsoftenve_lp_000\n"
                                 "\tdw\t0\n"
                                 "\tdw\tsoftenve_lp_002\n"
                                 "\n"
                                 "softenve_000:\n"
                                 "softenve_lp_000:\n"
                                 "\tdb\t$01,$ff\n"
                                 "softenve_002:\n"
                                 "softenve_lp_002:\n"
                                 "\tdb\t$02,$ff\n"
                                 "\n"
                                 "pitchenve_table:\n"
                                 "pitchenve_lp_table:\n"
                                 "\n\n"
                                 "arpeggio_table:\n"
                                 "arpeggio_lp_table:\n"
                                 "\n\n"
                                 "lfo_data:\n"
                                 "\tdb\t$01,$02,$03,$00\n"
                                 "\n"
                                 "fds_data_table:\n"
                                 "fds_effect_select:\n"
                                 "fds_4088_data:\n" +
                                 zeros + zeros + zeros + zeros + eights + eights + eights + eights +
                                 "\n\n"
                                 "n106_channel:\n"
                                 "\tdb\t0\n"
                                 "n106_wave_init:\n"
                                 "\tdb\t$00,$00\n"
                                 "\tdb\t$07,$00\n"
                                 "n106_wave_table:\n"
                                 "\tdw\t0\n"
                                 "\tdw\tn106_wave_001\n"
                                 "n106_wave_001:\n"
                                 "\tdb\t$21,$43\n"
                                 "\n\n"
                                 "vrc7_data_table:\n"
                                 "\n\n"
                                 "dpcm_data:\n";
    // Searches for the tables inside the file, so text before or after them is not compared; on
    // failure the whole file is printed.
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

} // namespace
} // namespace velmoc
