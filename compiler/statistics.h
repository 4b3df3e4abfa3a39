// Track statistics: each compiled track's length in counts and frames, whole
// and from its loop point, printed as a table after a successful run.
#pragma once

#include "compiler/bank.h"

namespace velmoc {

struct LEN {
    double cnt = 0;
    int frm = 0;
};

// [track][0]: the whole track; [track][1]: from the loop point.
extern LEN track_count[TRACK_MAX][2];

void display_counts_sub(int i, char trk);

} // namespace velmoc
