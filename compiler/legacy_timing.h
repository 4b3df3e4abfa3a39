// Timing of the legacy program: count and frame positions kept as running
// doubles and truncated when stored, driver repeats timed from truncated
// sums, the gate, and note durations over ties and slurs with the legacy codes.
#pragma once

#include <cstdint>

#include "compiler/command.h"
#include "compiler/timing.h"

namespace velmoc {

// A gate setting of eight eighths sounds the whole note.
constexpr int GATE_FULL = 8;

// Stores the frame positions, from the start and from the loop point, into
// every record up to and including the first end record (in place of their
// lengths) and returns the track's length in counts (none without an end
// record).
TrackTotals timeLegacyTrack(RecordList& list);

// Duration in frames of the timed record at `cmd` with the ties (and, with
// `allow_slur`, the slurred notes) that follow it, measured on the positions
// from the loop point when `from_loop` is set: the shared legacyDeltaTime with
// the legacy codes.
const CommandRecord* legacyDeltaTime(const CommandRecord* cmd, int& delta, bool allow_slur,
                                     bool from_loop, const CommandRecord*& last);

// The sounding part of a note of `duration` frames: `setting` eighths of it,
// or a negative setting's frames less; at least one frame.
int legacyGateTime(int duration, int setting);

} // namespace velmoc
