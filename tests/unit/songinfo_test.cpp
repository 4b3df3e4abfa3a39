#include <gtest/gtest.h>

#include <string>

#include "base/writer.h"
#include "definitions/songinfo.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

std::string printed(const char* text, int max) {
    return test::written([&](Writer& out) { writeTextBytes(out, text, max); });
}

TEST(SongInfo, BytesAfterTheFirstNulAreZero) {
    // The buffer holds bytes after the NUL that must not reach the output.
    const char text[] = "ab\0cdefghij";
    EXPECT_EQ(printed(text, 5), "\tdb\t$61, $62, $00, $00, $00\n");
    EXPECT_EQ(printed(text, 8), "\tdb\t$61, $62, $00, $00, $00, $00, $00, $00\n");
    EXPECT_EQ(printed(text, 9), "\tdb\t$61, $62, $00, $00, $00, $00, $00, $00\n\tdb\t$00\n");
}

TEST(SongInfo, LeadByteCutAtTheLastPlace) {
    // A two-byte character whose first byte is the 8th byte is cut there.
    const char text[] = "1234567\x82\xa0";
    EXPECT_EQ(printed(text, 8), "\tdb\t$31, $32, $33, $34, $35, $36, $37, $82\n");
}

} // namespace
} // namespace velmoc
