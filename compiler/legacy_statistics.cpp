// The result table of the legacy program (declared with its generator): for
// a block of tracks, each track's length in counts and frames, whole and from
// its loop point, in cells of thirteen characters under a caption.
#include "compiler/legacy_generator.h"
#include "compiler/legacy_timing.h"

namespace velmoc::legacy {

namespace {

constexpr char RULE[] =
    "-----------------------------------------------------------------------------";

// A cell of a length that is zero shows dashes, whatever its frames; counts
// are cut, not rounded.
void printCells(Writer& out, const Statistics& stats, int part, int first, int last) {
    for (int i = first; i <= last; ++i) {
        if (i < 0 || i >= TRACK_COUNT) {
            continue;
        }
        const LEN& len = stats.track_count[i][part];
        if (len.cnt != 0.0) {
            out.format("%6d/%5d ", truncToInt(len.cnt), len.frm);
        } else {
            out.put("------/----- ");
        }
    }
}

} // namespace

void DispResult(Writer& out, const Statistics& stats, const char* str, int first, int last) {
    out.format("%s\n%s\n", str, RULE);
    out.put("Total Count :");
    printCells(out, stats, 0, first, last);
    out.put("\n Loop Count :");
    printCells(out, stats, 1, first, last);
    out.format("\n%s\n\n", RULE);
}

} // namespace velmoc::legacy
