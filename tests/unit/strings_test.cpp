#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/file.h"
#include "source/strings.h"

namespace velmoc {
namespace {

struct SkipCase {
    const char* text;
    size_t expected_offset;
};

TEST(TextHelpers, SkipSpaceStopsAtTheLineEndOfAComment) {
    const SkipCase cases[] = {
        {"   ; note\nA c", 9}, {"\t/x", 3}, {"  c", 2}, {"c", 0}, {"", 0}, {" \n", 1},
    };
    for (const SkipCase& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(skipSpace(text.data()) - text.data(), static_cast<long>(c.expected_offset))
            << "'" << c.text << "'";
    }
}

TEST(TextHelpers, SkipSpaceOldKeepsComments) {
    std::string text = "  ;x";
    EXPECT_EQ(skipSpaceOld(text.data()) - text.data(), 2);
}

struct NumberCase {
    const char* text;
    int32_t value;
    int count;
};

TEST(TextHelpers, Asc2IntReadsEveryRadix) {
    const NumberCase cases[] = {
        {"123,", 123, 3},
        {"-12", -12, 3},
        {"$1f", 31, 3},
        {"x1F", 31, 3},
        {"X1F", 0, 0},
        {"%101", 5, 4},
        {"-$10", -16, 4},
        {"$", 0, 1},
        {"-", 0, 1},
        {"abc", 0, 0},
        {"%12", 1, 2},
        {"", 0, 0},
        {"x", 0, 1},
        {"%", 0, 1},
        {"007", 7, 3},
        {"4294967297", 1, 10}, // wraps as a 32-bit value would
        {"2147483648", INT32_MIN, 10},
        {"-2147483648", INT32_MIN, 11},
        {"$ffffffff", -1, 9},
        {"$123456789", 0x23456789, 10},
    };
    for (const NumberCase& c : cases) {
        int cnt = -1;
        EXPECT_EQ(Asc2Int(c.text, &cnt), c.value) << "'" << c.text << "'";
        EXPECT_EQ(cnt, c.count) << "'" << c.text << "'";
    }
}

TEST(TextHelpers, WrappingArithmetic) {
    EXPECT_EQ(wrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(wrapSub(INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(wrapMul(65536, 65536), 0);
    EXPECT_EQ(wrapNeg(INT32_MIN), INT32_MIN);
    EXPECT_EQ(atoiWrap("  -7x"), -7);
    EXPECT_EQ(atoiWrap(""), 0);
    EXPECT_EQ(atoiWrap("4294967298"), 2);
}

struct SplitCase {
    const char* input;
    const char* path;
    const char* name;
    const char* ext;
};

TEST(PathHelpers, SplitPathKeepsTheConcatenation) {
    const SplitCase cases[] = {
        {"song.mml", "", "song", ".mml"},
        {"dir/a.b.c", "dir/", "a.b", ".c"},
        {"dir.x/file", "dir.x/", "file", ""},
        {"", "", "", ""},
        {"a\\b.mml", "a\\", "b", ".mml"},
        {"/song.mml", "", "/song", ".mml"},
        {"song", "", "song", ""},
        {"a/b/", "a/b/", "", ""},
        {".hidden", "", "", ".hidden"},
        {"a.x\\b", "a.x\\", "b", ""},
    };
    for (const SplitCase& c : cases) {
        std::string path, name, ext;
        splitPath(c.input, path, name, ext);
        EXPECT_EQ(path, c.path) << c.input;
        EXPECT_EQ(name, c.name) << c.input;
        EXPECT_EQ(ext, c.ext) << c.input;
        EXPECT_EQ(makePath(path, name, ext), c.input);
    }
}

TEST(PathHelpers, FileSizeOfAMissingFileIsZero) {
    EXPECT_EQ(getFileSize("no/such/file.bin"), 0);
    EXPECT_TRUE(is_pathdelimiter('/'));
    EXPECT_TRUE(is_pathdelimiter('\\'));
    EXPECT_FALSE(is_pathdelimiter(':'));
}

} // namespace
} // namespace velmoc
