/*
 * Checks 32-bit arithmetic that wraps, a number reader that wraps the same way, the trimming of
 * leading blanks, and the taking apart of paths. The path cases form a table, and the three parts
 * of a path must join up again to the input.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "source/strings.h"

namespace velmoc {
namespace {

TEST(TextHelpers, WrappingArithmetic) {
    EXPECT_EQ(wrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(wrapSub(INT32_MIN, 1), INT32_MAX);
    // 65536 * 65536 is 2^32, whose low 32 bits are zero; likewise 4294967298 below is 2^32 + 2 and
    // reads as 2.
    EXPECT_EQ(wrapMul(65536, 65536), 0);
    EXPECT_EQ(wrapNeg(INT32_MIN), INT32_MIN);
    EXPECT_EQ(atoiWrap("  -7x"), -7);
    EXPECT_EQ(atoiWrap(""), 0);
    EXPECT_EQ(atoiWrap("4294967298"), 2);
}

TEST(TextHelpers, LeadingBlanksOnlyAreLeftOut) {
    EXPECT_EQ(withoutLeadingBlanks(" \t tones.h "), "tones.h ");
    // A newline does not count as a blank here, so it stops the trimming at once.
    EXPECT_EQ(withoutLeadingBlanks("\ntones.h"), "\ntones.h");
    EXPECT_EQ(withoutLeadingBlanks("  "), "");
    EXPECT_EQ(withoutLeadingBlanks(""), "");
}

struct SplitCase {
    const char* input;
    const char* path;
    const char* name;
    const char* ext;
};

TEST(PathHelpers, SplitPathKeepsTheConcatenation) {
    // The extension starts at the last dot after the last delimiter, so "dir.x/file" has none. A
    // delimiter in first place stays in the name.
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
