// Track statistics: each compiled track's length in counts and frames, whole
// and from its loop point, which the generator stores for the result table.
#pragma once

#include "base/writer.h"
#include "format/bank.h"

namespace velmoc {

struct TrackLength {
    double cnt = 0;
    int frm = 0;
};

// Filled by the generator at the end of every track.
struct Statistics {
    // [track][0]: the whole track; [track][1]: from the loop point.
    TrackLength track_count[TRACK_COUNT][2] = {};
};

} // namespace velmoc
