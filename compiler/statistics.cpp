#include "compiler/statistics.h"

#include <cstdio>

#include "compiler/timing.h"

namespace velmoc {

LEN track_count[TRACK_MAX][2] = {};

namespace {

// A cell of a length that is zero stays blank, whatever its frames.
void printCell(const LEN& len, const char* end) {
    if (len.cnt != 0.0) {
        std::printf(" %6d   %5d|%s", double2int(len.cnt), len.frm, end);
    } else {
        std::printf("               |%s", end);
    }
}

} // namespace

void display_counts_sub(int i, char trk) {
    if (i < 0 || i >= TRACK_MAX) {
        return;
    }
    std::printf("   %c   |", trk);
    printCell(track_count[i][0], "");
    printCell(track_count[i][1], "\n");
}

} // namespace velmoc
