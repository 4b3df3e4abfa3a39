/*
 * Checks the functions that read lengths, parameters and notes from score text and put them into a
 * command record. A test passes a short text and a lambda to build, which sets a scanner on the
 * text, runs the reader and returns the bytes it consumed; the test then compares the record, the
 * analysis state and the console text. The record, the analysis and the console are shared by the
 * calls of one test, so what an earlier call left stays until the test resets it or messages()
 * takes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/diagnostics.h"
#include "compiler/command.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

// The 7 is the line that build gives the scanner and that the failing calls pass as the command's
// place. The whole text is compared, so the padding of the number counts too.
const char* const LENGTH_ERROR = "Error  : song.mml      7: Abnormal note length value\n";
const char* const PITCH_ERROR = "Error  : song.mml      7: Abnormal pitch value\n";

class CommandTest : public testing::Test {
  protected:
    void SetUp() override {
        // Note codes hold the octave times 16 plus the semitone, so a plain c in this octave is
        // expected as 2 * 16 + 0 = 32.
        an.octave = 2; // written octave 4
        rec.filename = "song.mml";
    }

    // Everything printed since the last call.
    std::string messages() { return std::exchange(console.text, std::string()); }

    Analysis an;
    test::Console console;
    // Refers into console and therefore has to be declared after it, since members are initialised
    // in the order of their declaration.
    Diagnostics& diag = console.diag;
    CommandRecord rec;
    std::string text;
    // Runs a builder on `score` and returns how many bytes it consumed.
    template <typename Builder> long build(const char* score, Builder builder) {
        // The text must be assigned before its pointer and size are taken for the scanner, because
        // an assignment can move the string's bytes.
        text = score;
        Scanner scan(text.data(), text.size(), line(7));
        builder(scan);
        return static_cast<long>(scan.position());
    }
    // Where a command of line `n` of the score starts.
    static SourcePlace line(int n) { return {"song.mml", n, 1}; }
};

struct LengthCase {
    const char* text;
    // Ticks, with 192 to a whole note; -1 is what readLength returns when it finds no usable
    // length.
    double len;
    long used;
};

TEST_F(CommandTest, LengthGrammar) {
    // A plain number divides 192, and each dot adds half of the part before it: "4.." is 48 + 24 +
    // 12 = 84. One length may be subtracted, so "2-8" is 96 - 24 = 72, and a second minus stays
    // unread. A missing number on either side stands for the default 48, which makes "4-" zero.
    // "%" gives ticks directly and "#" gives frames; dots after these two are left unread.
    const LengthCase cases[] = {
        {"4", 48, 1},
        {"8.", 36, 2},
        {"4..", 84, 3},
        {"3", 64, 1},
        {"#30", 48, 3},
        {"%100", 100, 4},
        {"2-8", 72, 3},
        {"4-", 0, 2},
        {"", 48, 0},
        {".", 72, 1},
        {"4.-16", 60, 5},
        {"#30.", 48, 3},
        {"%7..", 7, 2},
        {"x5", 38.4, 2},
        {"$10", 12, 3},
        {"#", -1, 1},
        {"%", -1, 1},
        {"2-8-4", 72, 3},
        {"1-%-48", 240, 6},
        {"0", -1, 1},
        {"0..", -1, 3},
        {"4-0", -1, 3},
        {"$", -1, 1},
        {"-", -1, 1},
        {"4--", -1, 3},
        {"-192.", -1, 4},
        {"#-30", -48, 4},
        {"16...", 22.5, 5},
        // Long numbers wrap at 32 bits, as every number does.
        {"12345678", 192.0 / 12345678, 8},
        {"4294967297", 192, 10},
        {"4294967296", -1, 10},
    };
    for (const LengthCase& c : cases) {
        double len = 0;
        EXPECT_EQ(build(c.text, [&](Scanner& s) { len = readLength(s, 48, an.tbase); }), c.used)
            << "'" << c.text << "'";
        // Compares with a small tolerance, as lengths such as 192 / 5 = 38.4 have no exact binary
        // form.
        EXPECT_DOUBLE_EQ(len, c.len) << "'" << c.text << "'";
    }
}

TEST_F(CommandTest, SimpleLengthReadsNoSubtraction) {
    double len = 0;
    // Only the "2" is consumed; readLength would take all three bytes of the same text and give
    // 72.
    EXPECT_EQ(
        build("2-8", [&](Scanner& s) { len = readLengthWithoutSubtraction(s, 48, an.tbase); }), 1);
    EXPECT_DOUBLE_EQ(len, 96);
    EXPECT_EQ(build("", [&](Scanner& s) { len = readLengthWithoutSubtraction(s, -1, an.tbase); }),
              0);
    EXPECT_DOUBLE_EQ(len, -1);
    // Dots need a length to extend.
    EXPECT_EQ(build(".", [&](Scanner& s) { len = readLengthWithoutSubtraction(s, -1, an.tbase); }),
              0);
    EXPECT_DOUBLE_EQ(len, -1);
}

TEST_F(CommandTest, FrameLengthsUseTheTempoInForce) {
    // Frames are divided by tbase: 30 / 0.5 = 60, where the untouched tbase gives 48 in
    // LengthGrammar.
    an.tbase = 0.5;
    double len = 0;
    build("#30", [&](Scanner& s) { len = readLength(s, 48, an.tbase); });
    EXPECT_DOUBLE_EQ(len, 60);
}

struct ParamCase {
    int n;
    const char* text;
    // Only the first n entries are compared; from n on the test expects PARAM_OMITTED whatever
    // stands here.
    int32_t params[3];
    long used;
};

TEST_F(CommandTest, PlainParameters) {
    const int32_t O = PARAM_OMITTED;
    // Blanks around a comma are skipped, and a blank alone also separates two values, but a blank
    // before the first value ends the reading at byte 0. Here "%" marks a binary number, so "%101"
    // is 5, whereas in a length it marks ticks.
    const ParamCase cases[] = {
        // No command takes more than two values: a third is not read.
        {2, "1,,3", {1, O, O}, 2},          {3, "1,2,3", {1, 2, O}, 3},
        {2, "1 3", {1, 3, O}, 3},           {1, " 10", {O, O, O}, 0},
        {2, "1 , 2 d", {1, 2, O}, 5},       {2, "$ff,%101", {255, 5, O}, 8},
        {1, "-5 ", {-5, O, O}, 2},          {2, ",4", {O, 4, O}, 2},
        {2, "1 ;c", {1, O, O}, 4},          {0, "12", {O, O, O}, 0},
        {2, "4294967297,2", {1, 2, O}, 12},
    };
    for (const ParamCase& c : cases) {
        // Replaces the whole record, so no value of the case before can pass for a result; the
        // name given in SetUp goes too and is set again.
        rec = CommandRecord{};
        rec.filename = "song.mml";
        EXPECT_EQ(build(c.text, [&](Scanner& s) { readParameters(c.n, rec, 180, s, line(7), 1); }),
                  c.used)
            << c.n << " '" << c.text << "'";
        EXPECT_EQ(rec.cmd, 180);
        EXPECT_EQ(rec.line, 7);
        EXPECT_EQ(rec.len, 0);
        for (int i = 0; i < CMD_PARAM_COUNT; ++i) {
            EXPECT_EQ(rec.param[i], i < c.n ? c.params[i] : PARAM_OMITTED)
                << c.n << " '" << c.text << "' param " << i;
        }
    }
}

TEST_F(CommandTest, DisabledBuildersReadButStoreNothing) {
    // The last argument 0 disables storing. The byte counts must still be those of an enabled
    // call, or whatever follows the command would be read from the wrong place.
    EXPECT_EQ(build("12,3", [&](Scanner& s) { readParameters(2, rec, 180, s, line(7), 0); }), 4);
    EXPECT_EQ(build("4.", [&](Scanner& s) { readNoteCommand(an, diag, rec, 0, s, line(7), 0); }),
              2);
    EXPECT_EQ(build("8", [&](Scanner& s) { readLengthCommand(an, diag, rec, 252, s, line(7), 0); }),
              1);
    EXPECT_EQ(rec.line, 0);
    EXPECT_EQ(rec.cmd, 0);
    EXPECT_EQ(rec.param[0], PARAM_OMITTED);
    // Length errors are still reported.
    EXPECT_EQ(
        build("4-4", [&](Scanner& s) { readReleaseCommand(an, diag, rec, 203, s, line(7), 0); }),
        3);
    // A release may be zero, so 48 - 48 passes silently; the negative "%-1" below is refused even
    // though nothing is stored.
    EXPECT_EQ(messages(), "");
    build("%-1", [&](Scanner& s) { readReleaseCommand(an, diag, rec, 203, s, line(7), 0); });
    EXPECT_EQ(messages(), LENGTH_ERROR);
    EXPECT_EQ(rec.line, 0);
}

struct NoteCase {
    int32_t octave;
    int32_t transpose;
    int semitone;
    const char* text;
    // Octave times 16 plus semitone, with semitones carried over at 12: b+ in octave 2 becomes 3 *
    // 16 = 48. Codes are held within 0 to 143, so octave 9, which would start at 144, ends at 143.
    int32_t code;
    double len;
};

TEST_F(CommandTest, NoteLetters) {
    const NoteCase cases[] = {
        {2, 0, 0, "", 32, 48},     // o4c
        {2, 0, 11, "+", 48, 48},   // o4b+
        {0, 0, 0, "-", 15, 48},    // o2c-
        {-1, 0, 9, "", 13, 48},    // o1a
        {-1, 0, 9, "+", 14, 48},   // o1a+
        {-1, 0, 11, "", 15, 48},   // o1b
        {-1, 0, 7, "", 0, 48},     // o1g
        {8, 0, 11, "", 139, 48},   // o10b
        {9, 0, 0, "", 143, 48},    // o11c
        {2, 0, 0, "+-+", 33, 48},  // c sharp
        {2, 0, 0, "#8", 32, 12.8}, // frames, not sharp
        {2, 2, 0, "", 34, 48},     // d
        {2, 2, 11, "", 49, 48},    // c sharp above
        {2, 0, 0, "4.", 32, 72},      {2, 0, 0, "4.-16", 32, 60},
        {2, 0, 0, "x5", 32, 38.4},    {2, 0, 0, "--------------", 10, 48},
        {2, -30, 9, "", 3, 48}, // a, two and a half octaves down
        {2, 255, 0, "", 143, 48},     {2, INT32_MAX, 0, "+", 143, 48}, // the code wraps as 32 bits
        {INT32_MAX, 0, 0, "", 0, 48},                                  // wraps below zero
    };
    for (const NoteCase& c : cases) {
        an.octave = c.octave;
        an.transpose = c.transpose;
        rec = CommandRecord{};
        rec.filename = "song.mml";
        build(c.text,
              [&](Scanner& s) { readNoteCommand(an, diag, rec, c.semitone, s, line(7), 1); });
        EXPECT_EQ(rec.cmd, c.code) << c.octave << " " << c.transpose << " '" << c.text << "'";
        EXPECT_DOUBLE_EQ(rec.len, c.len) << "'" << c.text << "'";
        EXPECT_EQ(rec.line, 7);
    }
    EXPECT_EQ(messages(), "");
}

TEST_F(CommandTest, BadNoteLengthsBecomeZero) {
    // Covers both unreadable lengths and results of zero or less, such as "4-2" with 48 - 96 =
    // -48. The note itself is still stored, with length 0.
    for (const char* t : {"4-4", "0", "%0", "#", "4-2", "0.", "%-5"}) {
        rec = CommandRecord{};
        rec.filename = "song.mml";
        build(t, [&](Scanner& s) { readNoteCommand(an, diag, rec, 0, s, line(7), 1); });
        EXPECT_EQ(rec.cmd, 32) << t;
        EXPECT_EQ(rec.len, 0) << t;
        EXPECT_EQ(messages(), LENGTH_ERROR) << t;
    }
    // Still 1 after seven errors: it works as a flag, not as a count.
    EXPECT_EQ(diag.error_reported, 1);
}

TEST_F(CommandTest, DefaultLength) {
    EXPECT_EQ(
        build("8",
              [&](Scanner& s) { readDefaultLengthCommand(an, diag, rec, 148, s, line(7), 1); }),
        1);
    // This 24 is what the failing and disabled calls below must leave in place.
    EXPECT_EQ(an.length, 24);
    EXPECT_EQ(rec.cmd, 148);
    EXPECT_EQ(rec.len, 24);
    // A missing or bad length is reported, kept in the record, and the default stays.
    for (const char* t : {"", "0", "4-2", "."}) {
        rec = CommandRecord{};
        rec.filename = "song.mml";
        build(t, [&](Scanner& s) { readDefaultLengthCommand(an, diag, rec, 148, s, line(7), 1); });
        EXPECT_EQ(messages(), LENGTH_ERROR) << t;
        EXPECT_EQ(rec.line, 7) << t;
        EXPECT_EQ(rec.cmd, 148) << t;
        EXPECT_EQ(an.length, 24) << t;
    }
    // The record is rebuilt in each pass, so this looks at the last case, ".", alone.
    EXPECT_EQ(rec.len, -1);
    // Disabled, the record is still written but the default stays.
    build("2", [&](Scanner& s) { readDefaultLengthCommand(an, diag, rec, 148, s, line(9), 0); });
    // The 9 differs from the 7 used in the loop, which proves that this call wrote the record.
    EXPECT_EQ(rec.line, 9);
    EXPECT_EQ(rec.len, 96);
    EXPECT_EQ(an.length, 24);
}

TEST_F(CommandTest, LengthOnlyCommands) {
    build("%0", [&](Scanner& s) { readReleaseCommand(an, diag, rec, 203, s, line(7), 1); });
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(rec.cmd, 203);
    EXPECT_EQ(rec.len, 0);
    // The same "%0" that the release command accepts is an error here, though the record is
    // written in both cases.
    build("%0", [&](Scanner& s) { readLengthCommand(an, diag, rec, 252, s, line(7), 1); });
    EXPECT_EQ(messages(), LENGTH_ERROR);
    EXPECT_EQ(rec.cmd, 252);
    EXPECT_EQ(rec.line, 7);
    EXPECT_EQ(rec.len, 0);
    // The blank before the 4 ends the length before it starts, so the default is taken: 24 and not
    // the 48 of a quarter.
    an.length = 24;
    build(" 4", [&](Scanner& s) { readLengthCommand(an, diag, rec, 178, s, line(8), 1); });
    EXPECT_EQ(rec.len, 24);
    EXPECT_EQ(rec.line, 8);
    build("0", [&](Scanner& s) { readReleaseCommand(an, diag, rec, 203, s, line(7), 1); });
    EXPECT_EQ(messages(), LENGTH_ERROR);
    EXPECT_EQ(rec.len, 0);
}

TEST_F(CommandTest, NoteByNumberIgnoresOctaveAndTranspose) {
    an.transpose = 2;
    an.octave = 5;
    EXPECT_EQ(build("40", [&](Scanner& s) { readNoteNumberCommand(an, diag, rec, s, line(7), 1); }),
              2);
    EXPECT_EQ(rec.cmd, 40);
    EXPECT_EQ(rec.len, 48);
    EXPECT_EQ(build("200 , 8 c",
                    [&](Scanner& s) { readNoteNumberCommand(an, diag, rec, s, line(7), 1); }),
              7);
    // 200 is cut to the highest code, 143, and the count of 7 stops after the "8", before the
    // blank and the "c".
    EXPECT_EQ(rec.cmd, 143);
    EXPECT_EQ(rec.len, 24);
    build("-3,4-4", [&](Scanner& s) { readNoteNumberCommand(an, diag, rec, s, line(7), 1); });
    EXPECT_EQ(rec.cmd, 0);
    EXPECT_EQ(rec.len, 0);
    EXPECT_EQ(messages(), LENGTH_ERROR);
}

TEST_F(CommandTest, MissingPitchStepsOneByteButNotPastTheLine) {
    // With no number to read, one byte is skipped so that a caller can get past it; on empty text
    // there is nothing to skip and the position stays at 0.
    EXPECT_EQ(build("c", [&](Scanner& s) { readNoteNumberCommand(an, diag, rec, s, line(7), 1); }),
              1);
    EXPECT_EQ(build("", [&](Scanner& s) { readNoteNumberCommand(an, diag, rec, s, line(7), 1); }),
              0);
    EXPECT_EQ(
        build("", [&](Scanner& s) { readFrequencyCommand(an, diag, rec, 177, s, line(7), 1); }), 0);
    EXPECT_EQ(
        build("7", [&](Scanner& s) { readFrequencyCommand(an, diag, rec, 177, s, line(7), 1); }),
        1);
    // The four digits are read, the value is refused, and the extra step takes the comma, which
    // makes 5. The refused "7" above ends its text, so no step follows it.
    EXPECT_EQ(build("2034,4",
                    [&](Scanner& s) { readFrequencyCommand(an, diag, rec, 177, s, line(7), 1); }),
              5);
    // One message for each of the five calls; messages() was not called in between, so they have
    // piled up.
    EXPECT_EQ(messages(),
              std::string(PITCH_ERROR) + PITCH_ERROR + PITCH_ERROR + PITCH_ERROR + PITCH_ERROR);
    EXPECT_EQ(rec.line, 0);
}

TEST_F(CommandTest, NoteByFrequencyValue) {
    // 8 and, below, 2033 are accepted while the previous test has 7 and 2034 refused, so these are
    // the two ends of the range. The value goes into the first parameter and cmd keeps the
    // command's own number.
    EXPECT_EQ(
        build("8", [&](Scanner& s) { readFrequencyCommand(an, diag, rec, 177, s, line(7), 1); }),
        1);
    EXPECT_EQ(rec.cmd, 177);
    EXPECT_EQ(rec.param[0], 8);
    EXPECT_EQ(rec.len, 48);
    EXPECT_EQ(build("$7f1,16",
                    [&](Scanner& s) { readFrequencyCommand(an, diag, rec, 177, s, line(7), 1); }),
              7);
    EXPECT_EQ(rec.param[0], 2033);
    EXPECT_EQ(rec.len, 12);
    EXPECT_EQ(messages(), "");
}

} // namespace
} // namespace velmoc
