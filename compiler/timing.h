// Timing: turns the counts of a track's records into frame positions, gives
// each timed event its length in frames, splits a note into its sounding and
// release parts and writes frame lengths into the byte-code.
#pragma once

#include "base/diagnostics.h"
#include "compiler/command.h"
#include "compiler/emitter.h"

namespace velmoc {

// A gate rate of eight eighths sounds the whole note.
constexpr int GATE_RATE_FULL = 8;

// Gate of the notes: `rate` eighths of the note plus `adjust` frames.
struct GateSetting {
    int rate = GATE_RATE_FULL;
    int adjust = 0;
};

// Truncates toward zero; values beyond the int range saturate, NaN gives 0.
int truncToInt(double d);
// Rounds half up (adds 0.5 and truncates toward zero); values beyond the int
// range saturate.
int roundToInt(double d);

// A program's codes of the records that a duration reads on or stops at.
struct DurationCodes {
    int32_t slur;
    int32_t tie;
    // Before these (and the end of the data) a slur joins nothing, and the
    // record is compiled on its own.
    int32_t loop_point;
    int32_t repeat_start;
    int32_t repeat_end;
    int32_t repeat_escape;
};

// Duration in frames of the timed record at `cmd`, with the ties (and, with
// `allow_slur`, the slurred notes) that follow it, measured on the positions
// from the loop point when `from_loop` is set. `last` receives the last
// record whose time was counted. Returns the record to compile next. The list
// must end with an end record.
const CommandRecord* durationWithTies(const CommandRecord* cmd, int& delta, bool allow_slur,
                                      const DurationCodes& codes, bool from_loop,
                                      const CommandRecord*& last);
// The same with velmoc's codes, on the positions from the start; slurs count
// when `allow_slur` is 1.
const CommandRecord* durationWithTies(const CommandRecord* cmd, int& delta, int allow_slur);

// The sounding part of a note of `delta_time` frames; at least one frame when
// the note lasts at all, never more than the note.
int gateFrames(int delta_time, const GateSetting& gate_q);

// Writes `len` frames (more than 0) as length bytes of at most 255, the rest
// in pairs of `wait_com_no` and a further length byte. A length of one byte
// is written inline, a longer one by putLongLength().
void putLongLength(Emitter& em, int wait_com_no, int len);
inline void putLengthBytes(Emitter& em, int wait_com_no, int len) {
    if (len <= OP_LENGTH_MAX) {
        putAsm(em, len);
        return;
    }
    putLongLength(em, wait_com_no, len);
}
// The same after refusing a length of no frames or fewer: messages name
// `cmd`'s position.
void refuseLength(Emitter& em, int len, const CommandRecord& cmd);
inline void putLengthAndWait(Emitter& em, int wait_com_no, int len, const CommandRecord& cmd) {
    if (len <= 0) {
        refuseLength(em, len, cmd);
        return;
    }
    putLengthBytes(em, wait_com_no, len);
}

// A track's length in counts, whole and from its loop point (0 without one):
// what the statistics show beside the frames of its end record.
struct TrackTotals {
    double count = 0;
    double loop_count = 0;
};

// Stores the frame positions, from the start and from the loop point, into
// every record up to and including the first end record (in place of their
// lengths) and returns the track's length in counts (none without an end
// record). A driver repeat whose frames drift from the exact time is warned
// about.
TrackTotals timeTrack(RecordList& list, Diagnostics& diag);

} // namespace velmoc
