#include "compiler/statistics.h"

#include "compiler/timing.h"

namespace velmoc {

namespace {

// A cell of a length that is zero stays blank, whatever its frames.
void printCell(Writer& out, const LEN& len, const char* end) {
    if (len.cnt != 0.0) {
        out.format(" %6d   %5d|%s", double2int(len.cnt), len.frm, end);
    } else {
        out.format("               |%s", end);
    }
}

} // namespace

void display_counts_sub(Writer& out, const Statistics& stats, int i, char trk) {
    if (i < 0 || i >= TRACK_COUNT) {
        return;
    }
    out.format("   %c   |", trk);
    printCell(out, stats.track_count[i][0], "");
    printCell(out, stats.track_count[i][1], "\n");
}

} // namespace velmoc
