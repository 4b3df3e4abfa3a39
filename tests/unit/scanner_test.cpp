/*
 * Checks how a Scanner moves through one line of text held in memory. Tables of short texts give
 * the value and the number of characters a number takes, or the offset where skipping stops, and
 * each row gets a fresh scanner because reading moves it. Further tests follow a single scanner
 * through several calls, where each result depends on the position the call before it left. The
 * scanner works on the caller's own buffer, and cut() writes into it, so the texts are copied into
 * strings first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "source/scanner.h"

namespace velmoc {
namespace {

const SourcePlace LINE_START{"song.mml", 3, 1};

// `used` counts sign and base prefix as well as digits. It tells "$", which takes 1 character and
// gives 0, from "abc", which takes none and also gives 0.
struct NumberCase {
    const char* text;
    int32_t value;
    int used;
};

TEST(Scanner, ReadsNumbersInEveryBase) {
    // Reading stops at the first character that is no digit of the base: "%12" gives 1 after 2
    // characters, and "--1" takes just the first sign. The prefix "x" counts in lower case only.
    const NumberCase cases[] = {
        {"123,", 123, 3},
        {"-12", -12, 3},
        {"$1f", 31, 3},
        {"x1F", 31, 3},
        {"X1F", 0, 0},
        {"%101", 5, 4},
        {"-$10", -16, 4},
        {"-x10", -16, 4},
        {"-%11", -3, 4},
        {"$", 0, 1},
        {"-", 0, 1},
        {"--1", 0, 1},
        {"abc", 0, 0},
        {"%12", 1, 2},
        {"", 0, 0},
        {"x", 0, 1},
        {"%", 0, 1},
        {"007", 7, 3},
        {"$fG", 15, 2},
        {"+1", 0, 0},
        {" 1", 0, 0},
        // Every number wraps as a 32-bit value would.
        {"4294967297", 1, 10},
        {"2147483648", INT32_MIN, 10},
        {"-2147483648", INT32_MIN, 11},
        {"-4294967295", 1, 11},
        {"$ffffffff", -1, 9},
        {"$123456789", 0x23456789, 10},
        {"%100000000000000000000000000000001", 1, 34},
    };
    for (const NumberCase& c : cases) {
        std::string text = c.text;
        Scanner scan(text.data(), LINE_START);
        const Number n = scan.readNumber();
        EXPECT_EQ(n.value, c.value) << "'" << c.text << "'";
        EXPECT_EQ(n.used, c.used) << "'" << c.text << "'";
        EXPECT_EQ(scan.position(), static_cast<size_t>(c.used)) << "'" << c.text << "'";
    }
}

// Each text holds the line's bytes and then bytes of the next line, which a
// scanner of the line alone must never read.
struct BoundCase {
    const char* text;
    size_t size; // of the line
    int32_t value;
    int used;
};

TEST(Scanner, NeverReadsPastTheLinesEnd) {
    const BoundCase cases[] = {
        {"123456", 3, 123, 3}, {"$ff", 2, 15, 2}, {"-5", 1, 0, 1},
        {"%11", 2, 1, 2},      {"x12", 1, 0, 1},  {"9", 0, 0, 0},
    };
    for (const BoundCase& c : cases) {
        std::string text = c.text;
        Scanner scan(text.data(), c.size, LINE_START);
        const Number n = scan.readNumber();
        EXPECT_EQ(n.value, c.value) << "'" << c.text << "'";
        EXPECT_EQ(n.used, c.used) << "'" << c.text << "'";
        // In each row the number takes exactly `size` characters, so the scanner must now stand at
        // the end, where peek() gives NUL although the buffer goes on.
        EXPECT_TRUE(scan.atEnd()) << "'" << c.text << "'";
        EXPECT_EQ(scan.peek(), '\0');
    }
    std::string text = "ab  cd";
    // The line is "ab " and the blank at offset 3 lies outside it, so peek(3) gives NUL,
    // advance(10) stops at 3 and skip(' ') finds nothing.
    Scanner scan(text.data(), 3, LINE_START);
    EXPECT_EQ(scan.peek(1), 'b');
    EXPECT_EQ(scan.peek(3), '\0');
    scan.advance(10);
    EXPECT_EQ(scan.position(), 3u);
    EXPECT_EQ(scan.rest(), "");
    EXPECT_FALSE(scan.skip(' '));
    Scanner blanks(text.data() + 2, 1, LINE_START);
    blanks.skipBlanks();
    EXPECT_EQ(blanks.position(), 1u);
    Scanner comment(text.data(), 1, LINE_START);
    comment.skipBlanksAndComment();
    EXPECT_EQ(comment.position(), 0u);
}

struct SkipCase {
    const char* text;
    size_t blanks;             // where skipBlanks() stops
    size_t blanks_and_comment; // where skipBlanksAndComment() stops
};

TEST(Scanner, SkipsBlanksWithOrWithoutAComment) {
    // A comment starts at ";" or "/" and runs to the end of the text. A vertical tab is no blank.
    const SkipCase cases[] = {
        {"   ; note", 3, 9}, {"\t/x", 1, 3}, {"  c", 2, 2}, {"c", 0, 0},
        {"", 0, 0},          {" \t ", 3, 3}, {";;", 0, 2},  {"\v c", 0, 0},
    };
    for (const SkipCase& c : cases) {
        std::string text = c.text;
        Scanner blanks(text.data(), LINE_START);
        blanks.skipBlanks();
        EXPECT_EQ(blanks.position(), c.blanks) << "'" << c.text << "'";
        Scanner comment(text.data(), LINE_START);
        comment.skipBlanksAndComment();
        EXPECT_EQ(comment.position(), c.blanks_and_comment) << "'" << c.text << "'";
    }
}

TEST(Scanner, PlacesCountTheColumnsOfTheLine) {
    // The line "AB  c8 d" read from its commands, which start at column 5.
    std::string line = "AB  c8 d";
    // The place given is that of the first character scanned, so after "c8 " the column is 5 + 3 =
    // 8.
    Scanner scan(line.data() + 4, {"inc.mml", 12, 5});
    EXPECT_EQ(scan.place().column, 5);
    EXPECT_TRUE(scan.skip('c'));
    EXPECT_EQ(scan.readNumber().value, 8);
    scan.skipBlanks();
    const SourcePlace at = scan.place();
    EXPECT_STREQ(at.file, "inc.mml");
    EXPECT_EQ(at.line, 12);
    EXPECT_EQ(at.column, 8);
    EXPECT_EQ(scan.rest(), "d");
    scan.advance();
    EXPECT_EQ(scan.place().column, 9);
}

TEST(Scanner, ColumnsInATextCutIntoLines) {
    // A NUL ends each line, and columns count from the character after the nearest one before: "c"
    // at offset 5 follows the NUL at 2, which makes column 3.
    const char text[] = "ab\0  cd\0\0x";
    EXPECT_EQ(columnIn(text, text), 1);
    EXPECT_EQ(columnIn(text, text + 1), 2);
    EXPECT_EQ(columnIn(text, text + 3), 1);
    EXPECT_EQ(columnIn(text, text + 5), 3);
    EXPECT_EQ(columnIn(text, text + 8), 1);
    EXPECT_EQ(columnIn(text, text + 9), 1);
    EXPECT_EQ(columnIn(nullptr, text + 5), 1);
}

TEST(Scanner, CutsANameOutOfTheLine) {
    std::string text = "kick.dmc 15";
    Scanner scan(text.data(), LINE_START);
    // This loop ends only because the text holds a blank; at the end of a line peek() would keep
    // giving NUL.
    while (scan.peek() != ' ') {
        scan.advance();
    }
    // The NUL replaces the blank at offset 8 and the scanner steps past it to 9, ready for the
    // number.
    EXPECT_STREQ(scan.cut(0), "kick.dmc");
    EXPECT_EQ(scan.position(), 9u);
    EXPECT_EQ(scan.readNumber().value, 15);
    EXPECT_EQ(std::memcmp(text.data(),
                          "kick.dmc\0"
                          "15",
                          11),
              0);
    // A name that runs to the line's end keeps the line's own NUL.
    EXPECT_STREQ(scan.cut(9), "15");
    EXPECT_TRUE(scan.atEnd());
}

} // namespace
} // namespace velmoc
