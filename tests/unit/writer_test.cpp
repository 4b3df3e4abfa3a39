/*
 * Checks the text a Writer produces, both into a string and into a stdio stream, the layout of
 * diagnostics, and the replacing of files through OutputFile. Numbers are compared with what
 * snprintf makes of the same value and width. The file tests write, commit, and then read the file
 * back from disk.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "base/output_file.h"
#include "base/writer.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

// What `write` writes through a writer with a buffer of its own.
template <class Write> std::string writtenToStream(Write&& write) {
    std::FILE* fp = std::tmpfile();
    if (fp == nullptr) {
        // ASSERT macros need a function returning void, so the failure is recorded here and an
        // empty text returned.
        ADD_FAILURE() << "no temporary file";
        return "";
    }
    {
        // The inner block ends the writer before ftell measures the stream, so nothing it still
        // buffers is left out of the size.
        Writer out(fp);
        write(out);
    }
    std::string text(static_cast<size_t>(std::ftell(fp)), '\0');
    std::rewind(fp);
    const size_t got = std::fread(text.data(), 1, text.size(), fp);
    std::fclose(fp);
    text.resize(got);
    return text;
}

// The writer's numbers read as printf's "%0<width>ld" and "%<width>ld" write them.
TEST(Writer, NumbersReadAsPrintfWritesThem) {
    // The sign counts towards the width: -42 at width 4 is "-042" or " -42". A number wider than
    // asked is written in full, and LONG_MIN has no positive counterpart in a long.
    const long values[] = {0,     7,      -7,      42,     -42,     123,      9999,
                           10000, 999999, 1000000, -99999, -100000, LONG_MAX, LONG_MIN};
    for (const long n : values) {
        for (const int width : {0, 1, 2, 4, 6, 8}) {
            char zeros[64];
            char blanks[64];
            std::snprintf(zeros, sizeof zeros, "%0*ld", width, n);
            std::snprintf(blanks, sizeof blanks, "%*ld", width, n);
            EXPECT_EQ(test::written([&](Writer& w) { w.putDecimal(n, width); }), zeros)
                << n << " " << width;
            EXPECT_EQ(writtenToStream([&](Writer& w) { w.putDecimal(n, width); }), zeros)
                << n << " " << width;
            EXPECT_EQ(test::written([&](Writer& w) { w.putPadded(n, width); }), blanks)
                << n << " " << width;
        }
    }
}

TEST(Writer, ReportsKeepTheirLayout) {
    test::Console console;
    console.diag.reportError(ERR_COMMAND_NOT_DEFINED, "song.mml", 12);
    console.diag.reportWarning(WARN_UNUSE_COMMAND, "a b.mml", -3);
    // Without a file name, both the name and the line number are left out.
    console.diag.reportError(ERR_COMMAND_NOT_DEFINED, nullptr, 0);
    const std::string error = ERROR_MESSAGES[ERR_COMMAND_NOT_DEFINED].english;
    const std::string warning = WARNING_MESSAGES[WARN_UNUSE_COMMAND].english;
    EXPECT_EQ(console.text, "Error  : song.mml     12: " + error + "\nWarning: a b.mml     -3: " +
                                warning + "\nError  : " + error + "\n");
}

// Reads the bytes unchanged, blanks and line ends included; a file that cannot be opened gives an
// empty text.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An output replaces the file of its name: whatever that file held, longer
// or shorter, afterwards it holds exactly the new text, written in several of
// the writer's buffers.
TEST(Writer, AnOutputFileReplacesWhatTheFileHeld) {
    test::ScratchDir dir;
    const std::string big(3 * 1024 * 1024 + 17, 'x');
    // Twice the big text is longer than what gets written, so a file that was overwritten but not
    // cut short would show its old tail.
    for (const std::string& before : {std::string(), std::string(10, 'o'), big + big}) {
        const std::string path = dir.write("out.h", before);
        const OutputPlace place(path);
        OutputFile file(place);
        ASSERT_TRUE(file.isOpen());
        file.out().put("head\n");
        file.out().put(big);
        EXPECT_TRUE(file.commit());
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text.
        EXPECT_TRUE(fileText(path) == "head\n" + big) << before.size();
    }
    // This time no file of that name exists yet, so the output has to create it.
    const std::string fresh = dir.file("new.h");
    const OutputPlace place(fresh);
    OutputFile file(place);
    file.out().put("text");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(fileText(fresh), "text");
}

} // namespace
} // namespace velmoc
