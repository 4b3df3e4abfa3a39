#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "source/writer.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

// The writer's numbers read as printf's "%0<width>ld" and "%<width>ld" write them.
TEST(Writer, NumbersReadAsPrintfWritesThem) {
    const long values[] = {0, 7, -7, 42, -42, 999999, 1000000, -99999, -100000, LONG_MAX, LONG_MIN};
    for (const long n : values) {
        for (const int width : {0, 1, 2, 6, 8}) {
            char zeros[64];
            char blanks[64];
            std::snprintf(zeros, sizeof zeros, "%0*ld", width, n);
            std::snprintf(blanks, sizeof blanks, "%*ld", width, n);
            EXPECT_EQ(test::written([&](Writer& w) { w.putDecimal(n, width); }), zeros)
                << n << " " << width;
            EXPECT_EQ(test::written([&](Writer& w) { w.putPadded(n, width); }), blanks)
                << n << " " << width;
        }
    }
}

TEST(Writer, ReportsKeepTheirLayout) {
    test::Console console;
    console.diag.dispError(ERR_COMMAND_NOT_DEFINED, "song.mml", 12);
    console.diag.dispWarning(WARN_UNUSE_COMMAND, "a b.mml", -3);
    console.diag.dispError(ERR_COMMAND_NOT_DEFINED, nullptr, 0);
    const std::string error = ErrorlMessage[ERR_COMMAND_NOT_DEFINED].english;
    const std::string warning = WarningMessage[WARN_UNUSE_COMMAND].english;
    EXPECT_EQ(console.text, "Error  : song.mml     12: " + error + "\nWarning: a b.mml     -3: " +
                                warning + "\nError  : " + error + "\n");
}

} // namespace
} // namespace velmoc
