/*
 * Checks how score text is read, cut into lines and classified, and how directives change the song
 * and bank state. The classifier tests write a text to a scratch file, have it read into a line
 * table and classify that table in place, then compare the records or the state left behind.
 * Record 0 of a table carries the line count and the lines start at index 1. Classifier state
 * lasts until a fresh run replaces it, so a test can either build on earlier directives or isolate
 * its cases. The reader tests call the reading and blanking steps directly, with expected console
 * text as part of the result.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/diagnostics.h"
#include "format/bank.h"
#include "source/classifier.h"
#include "source/legacy_reader.h"
#include "source/reader.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

// Everything one classification reads and changes.
struct ScoreRun {
    test::Console console;
    Source source;
    Song song;
    Banks banks;
};

// Reads and classifies score texts written to the test's scratch folder; a
// fresh run starts with every test, and again wherever a test calls freshRun().
class ClassifierTest : public ::testing::Test {
  protected:
    void SetUp() override { freshRun(); }

    // References obtained earlier from song(), banks() or diag() dangle after this call, because
    // the old run is destroyed.
    void freshRun() { run_ = std::make_unique<ScoreRun>(); }

    // Returns null, unclassified, when reading fails. Otherwise record 0 holds the line count and
    // line n is record n. Calling it twice without freshRun() keeps the song and bank state of the
    // first text.
    LineRecord* classify(const std::string& text) {
        // The tables borrow the names, which therefore outlive every run.
        names_.push_back(scratch_.write("score_" + std::to_string(names_.size()) + ".mml", text));
        LineRecord* table = readScore(run_->source, diag(), names_.back().c_str());
        // The text has been read by now, so the file can go before classification starts.
        std::filesystem::remove(names_.back());
        if (table != nullptr) {
            classifyLines(table, 0, VELMOC_LINES, run_->source, song(), banks(), diag());
        }
        return table;
    }

    // The accessors look through run_ on each call, so after freshRun() they reach the new state.
    Song& song() { return run_->song; }
    Banks& banks() { return run_->banks; }
    Diagnostics& diag() { return run_->console.diag; }

    test::ScratchDir scratch_;
    // A deque leaves its strings in place when another is appended, so c_str() pointers handed out
    // earlier stay valid; a vector could move them. Being declared before run_, the names are also
    // destroyed after it.
    std::deque<std::string> names_;
    std::unique_ptr<ScoreRun> run_;
};

// Both vectors hold one entry per line of the text and must be equally long: the size of statuses
// is the expected line count, and params is read with the same index.
struct StatusCase {
    const char* text;
    std::vector<int> statuses;
    std::vector<int> params;
};

// For a track line the parameter is a bit mask with A as bit 0, so "AB" gives 3 and "P" gives
// 0x8000. With three NAMCO106 tracks "PQRS" gives 0x38000, bits 15 to 17, and S drops out. For a
// definition it is the number, which the lines inside its block repeat, even one that looks like
// another definition: "@V4 = {" inside the block of 3 still carries 3.
TEST_F(ClassifierTest, StatusesAndParameters) {
    const int VOL_MORE = continuationOf(STATUS_ENVELOPE);
    const int TONE_MORE = continuationOf(STATUS_TONE);
    const StatusCase cases[] = {
        {"@v0 = { 1 2\n3 4\n}\nA c\n", {34, VOL_MORE, VOL_MORE, 64}, {0, 0, 0, 1}},
        {"@0={1 2 3}\n5 6\n", {33, TONE_MORE}, {0, 0}},
        {"#TITLE x\n5 6\n", {2, 0}, {0, 0}},
        {"@V3 = {\n@V4 = {\n}\n", {34, VOL_MORE, VOL_MORE}, {3, 3, 3}},
        {"@V 3 {1}\n@v3={1}\n", {34, 34}, {3, 3}},
        {"AB c\nAq c\n; x\n// y\n  \n", {64, 64, 0, 0, 0}, {3, 1, 0, 0, 0}},
        // An unrecognised line right after the block continues it, without its number.
        {"@V7 = {\n\n; c\n 1 }\nzz\n",
         {34, VOL_MORE, VOL_MORE, VOL_MORE, VOL_MORE},
         {7, 7, 7, 7, 0}},
        {"@XPCM1 = {a}\nq\n", {44, continuationOf(STATUS_XPCM)}, {1, 0}},
        {"#EX-NAMCO106 0\nP c\n", {8, 64}, {1, 0x8000}},
        {"#SETBANK A,200\n", {12}, {0}},
        {"@128 = {1}\n", {0}, {0}},
        // A "}" inside a leading comment does not close the block.
        {"@V0 = { 1\n; }\n2 }\nA c\n", {34, VOL_MORE, VOL_MORE, 64}, {0, 0, 0, 1}},
        {"#EX-NAMCO106 3\nPQRS c\n", {8, 64}, {3, 0x38000}},
        // The highest number of every kind is accepted; longer keywords win.
        {"@127={1}\n@V127={1}\n@MP63={1}\n@EP127={1}\n@EN127={1}\n@DPCM63={1}\n"
         "@FM127={1}\n@N127={1}\n@OP127={1}\n@MH15={1}\n@MW7={1}\n@XPCM63={1}\n@WT127={1}\n",
         {33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45},
         {127, 127, 63, 127, 127, 63, 127, 127, 127, 15, 7, 63, 127}},
    };
    for (const StatusCase& c : cases) {
        // A chip directive widens the allowed tracks for the rest of a run, so a shared run would
        // change how later cases classify.
        freshRun();
        LineRecord* table = classify(c.text);
        ASSERT_NE(table, nullptr);
        // Fatal on purpose: the loop below indexes the table by the expected count.
        ASSERT_EQ(table[0].line, static_cast<int>(c.statuses.size())) << c.text;
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            EXPECT_EQ(table[i + 1].status, c.statuses[i]) << c.text << " line " << i + 1;
            EXPECT_EQ(table[i + 1].param, c.params[i]) << c.text << " line " << i + 1;
        }
    }
}

// The payload starts after the "=" and blanks, after the track letters, or after the keyword. A
// letter that is no track ends the track list, so "Aq c" leaves "q c ; x". Trailing blanks and a
// comment after content stay, while a payload of only a comment becomes an empty string, not null.
TEST_F(ClassifierTest, PayloadPositions) {
    LineRecord* table =
        classify("@V3 = { 1 }\nAq c ; x\n#TITLE  a b \nAB   ; only comment\nab c\n");
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table[1].str, "{ 1 }");
    EXPECT_STREQ(table[2].str, "q c ; x");
    EXPECT_STREQ(table[3].str, "a b ");
    EXPECT_STREQ(table[4].str, "");
    // Tracks no chip has enabled leave a line of nothing.
    EXPECT_EQ(table[5].status, STATUS_NONE);
    EXPECT_EQ(table[5].str, nullptr);
}

TEST_F(ClassifierTest, ChipDirectivesWidenTracks) {
    LineRecord* table = classify("#EX-DISKFM\n#EX-VRC7\n#EX-VRC6\n#EX-FME7\n#EX-MMC5\n"
                                 "#EX-NAMCO106 8\nab c\n");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(song().chips, 0x3f);
    // Twenty-eight tracks in all: six that need no chip, six for VRC7, three for VRC6, eight for
    // NAMCO106, three for FME7 and two for MMC5. DISKFM adds none here, since its bit 15 is also
    // the first NAMCO106 bit.
    EXPECT_EQ(song().allowed_tracks, 0x0FFFFFFFu);
    // Lower-case a and b are bits 26 and 27, so 0x04000000 | 0x08000000. Without the MMC5
    // directive the same line would classify as nothing.
    EXPECT_EQ(table[7].param, 0x0C000000);
    EXPECT_EQ(song().fds_track_num, 1);
    EXPECT_EQ(song().vrc7_track_num, 6);
    EXPECT_EQ(song().vrc6_track_num, 3);
    EXPECT_EQ(song().n106_track_num, 8);
    EXPECT_EQ(song().fme7_track_num, 3);
    EXPECT_EQ(song().mmc5_track_num, 3);
    EXPECT_EQ(diag().error_reported, 0);
}

// The mask lists only what the chip adds. The count is stored separately and need not match the
// number of bits: MMC5 adds two bits but counts three tracks.
struct ChipCase {
    const char* directive;
    int sndgen;
    uint32_t tracks;
    // A pointer to member lets one loop check a different counter of Song for each chip.
    int Song::*track_num;
    int count;
};

TEST_F(ClassifierTest, EachChipAllowsItsOwnTracks) {
    const ChipCase cases[] = {
        {"#EX-VRC6", 0x01, 0x7000, &Song::vrc6_track_num, 3},
        {"#EX-VRC7", 0x02, 0xFC0, &Song::vrc7_track_num, 6},
        {"#EX-DISKFM", 0x04, 0x8000, &Song::fds_track_num, 1},
        {"#EX-MMC5", 0x08, 0xC000000, &Song::mmc5_track_num, 3},
        {"#EX-NAMCO106 2", 0x10, 0x18000, &Song::n106_track_num, 2},
        {"#EX-FME7", 0x20, 0x3800000, &Song::fme7_track_num, 3},
    };
    for (const ChipCase& c : cases) {
        freshRun();
        classify(std::string(c.directive) + "\n");
        EXPECT_EQ(song().chips, c.sndgen) << c.directive;
        // 0x3F is tracks A to F, allowed without any chip. For VRC6 the sum is 0x3F | 0x7000 =
        // 0x703F.
        EXPECT_EQ(song().allowed_tracks, 0x3Fu | c.tracks) << c.directive;
        EXPECT_EQ(song().*c.track_num, c.count) << c.directive;
    }
}

// Letters count from A as index 0 while numbers count from 1, so "C" and "3" both mean index 2,
// and "5" means index 4.
TEST_F(ClassifierTest, SetBankTakesLettersAndNumbers) {
    classify("#SETBANK C,2\n#SETBANK 5 , 7\n#SETBANKb,127\n");
    EXPECT_EQ(banks().bank_sel[2], 2);
    EXPECT_EQ(banks().bank_sel[4], 7);
    // Written without a blank, the letter is upper-cased with the keyword.
    EXPECT_EQ(banks().bank_sel[1], 127);
    EXPECT_EQ(banks().bank_sel[27], BANK_NONE);
    EXPECT_EQ(diag().error_reported, 0);
    // Runs on the same banks as before, so this replaces the 2 that "C,2" stored at index 2.
    classify("#SETBANK 3,9\n");
    EXPECT_EQ(banks().bank_sel[2], 9);
}

// The three texts share one run, and the expected value flips each time (1, 0, 1), so a directive
// that did nothing would be noticed. A missing number counts as 1, and so does any nonzero one
// such as 2.
TEST_F(ClassifierTest, OctaveReverseAndSwitchDirectives) {
    classify("#OCTAVE-REV\n");
    EXPECT_EQ(song().octave_reversed, 1);
    classify("#OCTAVE-REV 0\n");
    EXPECT_EQ(song().octave_reversed, 0);
    classify("#OCTAVE-REV 2\n#EFFECT-INCLUDE\n#NO-BANKSWITCH\n#DPCM-RESTSTOP\n");
    EXPECT_EQ(song().octave_reversed, 1);
    EXPECT_EQ(song().include_song_file, 1);
    EXPECT_EQ(banks().no_bank_switching, 1);
    EXPECT_EQ(song().dpcm_reststop, 1);
}

// Text after the last line end counts as a line of its own, but a final line end opens no further
// line: "a" and "a\n" are both one line.
TEST(ReaderTest, LineCounts) {
    struct {
        const char* text;
        int lines;
    } const cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\n\n", 2}, {"a\n\nb\n", 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(countLines(c.text), c.lines) << c.text;
    }
}

TEST(ReaderTest, BlockCommentsBecomeBlanks) {
    test::Console console;
    std::string text = "a/*b\nc*/d/*/e*/f";
    blankLineEndComments(text.data(), console.diag);
    EXPECT_EQ(text, "a   \n   d      f");
    EXPECT_EQ(console.text, "");
}

TEST(ReaderTest, BlockCommentEdges) {
    struct {
        const char* text;
        const char* blanked;
        bool open_at_end;
    } const cases[] = {
        {"", "", false},
        {"x/", "x/", false},
        {"a*/b", "a*/b", false},
        {"/**/", "    ", false},
        {"/*/x*/y", "      y", false},
        {"//*a*/b", "/     b", false},
        {"*/ /* */ */", "*/       */", false},
        {"/*", "  ", true},
        {"/*a\n\nb", "   \n\n ", true},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(blankBlockComments(text.data()), c.open_at_end) << c.text;
        EXPECT_EQ(text, c.blanked) << c.text;
    }
}

TEST(ReaderTest, AnOpenCommentWarnsOnce) {
    test::Console console;
    std::string text = "a /* b\n/* c";
    blankLineEndComments(text.data(), console.diag);
    EXPECT_EQ(text, "a     \n    ");
    EXPECT_EQ(console.text, "Warning :Reached EOF in comment\n");
}

TEST(LegacyReaderTest, LineCommentsRunToTheLineEnd) {
    // A single "/" starts a line comment here just as ";" does, so "B d/e f" loses its last four
    // characters to blanks.
    std::string text = "A c;x\nB d/e f\n;\n//\nC";
    blankLineComments(text.data());
    EXPECT_EQ(text, "A c  \nB d    \n \n  \nC");
}

// The legacy reader keeps a file's bytes as they are, up to a NUL byte;
// block comments are blanked before line comments, so a "/" inside one
// starts none.
TEST(LegacyReaderTest, ScoreTextUpToANulByte) {
    test::ScratchDir scratch;
    test::Console console;
    Source source;
    // The explicit length of 28 is needed because a string built from the literal alone would stop
    // at the NUL. The line "C g" lies behind that NUL and must not appear in the table.
    const std::string path =
        scratch.write("legacy.mml", std::string("A c /* / */ d ; e\r\nB f\0\nC g\n", 28));
    const LineRecord* table = readLegacyScore(source, console.diag, path.c_str());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table[0].line, 2);
    // The comment after ";" takes the CR with it.
    EXPECT_EQ(table[1].str, "A c" + std::string(9, ' ') + "d" + std::string(5, ' '));
    EXPECT_STREQ(table[2].str, "B f");
    EXPECT_EQ(console.text, "");
}

// Each line's text ends with a NUL where its line end stood; the last line
// may end with the text.
TEST(ReaderTest, TheTableCutsTheTextIntoLines) {
    struct {
        const char* text;
        std::vector<std::string> lines;
    } const cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n\n", {"", ""}},
        {"a\n\nb c", {"a", "", "b c"}},
        {"a\n\nb c\n", {"a", "", "b c"}},
    };
    for (const auto& c : cases) {
        Source source;
        // A writable copy, since cutting puts NULs into the text and a literal may not be changed.
        std::string text = c.text;
        const LineRecord* table = buildLineTable(source, "t.mml", text.data());
        ASSERT_EQ(table[0].line, static_cast<int>(c.lines.size())) << c.text;
        EXPECT_STREQ(table[0].filename, "t.mml");
        for (size_t i = 1; i <= c.lines.size(); ++i) {
            EXPECT_EQ(table[i].line, static_cast<int>(i));
            EXPECT_STREQ(table[i].filename, "t.mml");
            EXPECT_EQ(table[i].str, c.lines[i - 1]) << c.text << " line " << i;
        }
    }
}

// A large text is cut in two halves: the lines on both sides of the cut,
// and a last line without its line end, come out as in a small one.
TEST(ReaderTest, LargeTextIsCutIntoTheSameLines) {
    for (const bool ends_with_line_end : {false, true}) {
        std::string text;
        int count = 0;
        // Grows past 5 MiB, which makes hundreds of thousands of numbered lines.
        while (text.size() < (size_t{5} << 20)) {
            text += "A line " + std::to_string(++count) + "\n";
        }
        text += "\n"; // an empty line
        ++count;
        if (!ends_with_line_end) {
            text += "A last";
            ++count;
        }
        Source source;
        const LineRecord* table = buildLineTable(source, "t.mml", text.data());
        ASSERT_EQ(table[0].line, count);
        // The bound keeps the loop off the empty line: with "A last" after n numbered lines the
        // count is n + 2 and the loop ends at n. The fatal checks stop at the first mismatch
        // instead of reporting every line after it.
        for (int i = 1; i < count - 1; ++i) {
            ASSERT_EQ(table[i].line, i);
            ASSERT_EQ(table[i].str, "A line " + std::to_string(i)) << i;
        }
        if (ends_with_line_end) {
            EXPECT_STREQ(table[count].str, "");
        } else {
            EXPECT_STREQ(table[count - 1].str, "");
            EXPECT_STREQ(table[count].str, "A last");
        }
    }
}

// A text too long to number its lines with ints is refused before anything
// is allocated for it.
TEST(ReaderTest, TextOfTwoGigabytesIsRefused) {
    test::ScratchDir scratch;
    test::Console console;
    Source source;
    const std::string path = scratch.write("huge.mml", "A c\n");
    // 0x80000000 is 2147483648, one more than the largest 32-bit int. The added bytes read as
    // zeros, so the out-of-memory message, rather than the one about NUL bytes, shows that the
    // size is judged before the content.
    std::filesystem::resize_file(path, 0x80000000u);
    const char* text = readTextFile(source, console.diag, path.c_str());
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(console.text, path + " : Out of memory\n");
}

TEST(ReaderTest, APipeOrFolderIsNoScore) {
    test::ScratchDir scratch;
    test::Console console;
    Source source;
    const std::filesystem::path& dir = scratch.path();
    ASSERT_FALSE(dir.empty());
    const std::string pipe = scratch.file("pipe.mml");
    // Needs a name not yet taken, as mkfifo fails on an existing path.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening the pipe would wait for a writer that never comes.
    EXPECT_EQ(readTextFile(source, console.diag, pipe.c_str()), nullptr);
    EXPECT_EQ(readTextFile(source, console.diag, dir.c_str()), nullptr);
    // The console collects both messages in call order, one for each refused path.
    EXPECT_EQ(console.text, pipe + " : Can't open file\n" + dir.string() + " : Can't open file\n");
}

// CR, LF and CR LF each count as one line end, but LF CR is two: "a\n\r" becomes "a\n\n". In
// "\r\r\n" the first CR stands alone and the second pairs with the LF.
TEST(ReaderTest, LineEndStyles) {
    struct {
        const char* bytes;
        const char* text;
    } const cases[] = {
        {"", ""},           {"\r", "\n"},         {"\r\r\n", "\n\n"},
        {"a\n\r", "a\n\n"}, {"\r\n\r\n", "\n\n"}, {"a\rb\r\nc", "a\nb\nc"},
    };
    test::ScratchDir scratch;
    for (const auto& c : cases) {
        test::Console console;
        Source source;
        const std::string path = scratch.write("ends.mml", c.bytes);
        const char* text = readTextFile(source, console.diag, path.c_str());
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(console.text, "");
    }
}

TEST(ReaderTest, ANulByteMakesTheFileUnreadable) {
    test::ScratchDir scratch;
    test::Console console;
    Source source;
    // The length covers all eight bytes, including the NUL and what follows it.
    const std::string path = scratch.write("nul.mml", std::string("A c\r\n\0d\n", 8));
    EXPECT_EQ(readTextFile(source, console.diag, path.c_str()), nullptr);
    EXPECT_EQ(console.text, path + " : Illegal charcter '\\0' found (file may be a binary file)\n");
    // A file that could not be read leaves no entry among the inputs.
    EXPECT_TRUE(source.inputs.names.empty());
}

// A device measures 0 bytes; what it delivers is read on: the NUL bytes of
// the zero device make it unreadable before the text could overrun.
TEST(ReaderTest, TheZeroDeviceIsUnreadable) {
    test::Console console;
    Source source;
    EXPECT_EQ(readTextFile(source, console.diag, "/dev/zero"), nullptr);
    EXPECT_EQ(console.text,
              "/dev/zero : Illegal charcter '\\0' found (file may be a binary file)\n");
}

TEST(ReaderTest, LineEndsAreUnified) {
    test::ScratchDir scratch;
    test::Console console;
    Source source;
    // Mixes all the styles in one text; the LF CR after "c" yields an empty fourth line, hence
    // five lines.
    const std::string path = scratch.write("ends.mml", "a\r\nb\rc\n\rd\r");
    const char* text = readTextFile(source, console.diag, path.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "a\nb\nc\n\nd\n");
    EXPECT_EQ(countLines(text), 5);
}

} // namespace
} // namespace velmoc

namespace velmoc {
namespace {

// Random scores built from the bytes that steer the classifier must never
// crash it or read past a line.
TEST_F(ClassifierTest, RandomScoresAreSafe) {
    const char alphabet[] = "#@{}=,;/* \t\n\r$x%-0123456789ABPab VNMXS\x82\xff";
    // A fixed seed gives the same 300 scores each time, so a failure can be repeated.
    unsigned seed = 12345;
    // A linear congruential generator: the unsigned product wraps by definition, and the result is
    // bits 16 to 30, a value from 0 to 32767.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const unsigned size = next() % 200;
        for (unsigned i = 0; i < size; ++i) {
            // The "- 1" leaves out the literal's closing NUL. A NUL in the text would make the
            // file unreadable and the table null.
            text += alphabet[next() % (sizeof alphabet - 1)];
        }
        freshRun();
        // Has to follow freshRun(), which replaces the diagnostics object along with the rest.
        diag().show_warnings = false;
        LineRecord* table = classify(text);
        ASSERT_NE(table, nullptr);
        for (int i = 1; i <= table[0].line; ++i) {
            // Whatever the bytes, each line must end up with a decided status, even if that is
            // STATUS_NONE.
            EXPECT_NE(table[i].status, STATUS_UNKNOWN);
        }
    }
}

} // namespace
} // namespace velmoc
