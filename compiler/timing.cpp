#include "compiler/timing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace velmoc {

namespace {

constexpr int REPEAT_DRIFT_REPORTED = 2; // frames behind that pass unreported

constexpr DurationCodes DURATION_CODES = {CMD_SLUR,
                                          CMD_TIE,
                                          CMD_LOOP_POINT,
                                          CMD_DRIVER_REPEAT_START,
                                          CMD_DRIVER_REPEAT_END,
                                          CMD_DRIVER_REPEAT_ESCAPE};

// A slur joins notes only: before the end of the data, a driver repeat mark
// or the loop point it adds nothing.
bool endsSlur(int32_t code, const DurationCodes& codes) {
    return code == CMD_END || code == codes.repeat_start || code == codes.repeat_end ||
           code == codes.repeat_escape || code == codes.loop_point;
}

bool isTimed(int32_t code) {
    return isNote(code) || code == CMD_REST || code == CMD_TIE || code == CMD_NOTE_FREQUENCY ||
           code == CMD_WAIT || code == CMD_RELEASE;
}

// Running positions of the track.
struct TrackClock {
    explicit TrackClock(Diagnostics& diag) : diag(diag) {}
    Diagnostics& diag;
    double tbase = TBASE_TEMPO_120; // frames per count at this point
    bool after_loop_point = false;  // once the loop point has been passed
    double count = 0;
    int frame = 0;
    double lcount = 0;
    int lframe = 0;
    double count_t = 0; // tempo-scaled count: the exact frame is tbase * count_t
};

// One pass through a driver repeat's body, measured from its start.
struct RepeatClock {
    double rcount = 0;
    double rcount_esc = 0;
    double rcount_t = 0;
    double rcount_esc_t = 0;
    int rframe = 0;
    int rframe_esc = 0;
    bool escaped = false;
};

void storePosition(CommandRecord& c, const TrackClock& k) {
    c.frm = k.frame;
    c.lfrm = k.lframe;
}

// The frames per count that a tempo record sets; false for other records
// and for values the driver cannot play (the analyzer refuses those).
bool tempoOf(const CommandRecord& c, double& next) {
    if (c.cmd == CMD_TEMPO && c.param[0] > 0) {
        next = TEMPO_FACTOR / c.param[0];
        return true;
    }
    if (c.cmd == CMD_TEMPO_FRAMES && c.param[0] > 0 && c.param[1] > 0) {
        const int64_t frames_per_whole = static_cast<int64_t>(c.param[0]) * c.param[1];
        next = static_cast<double>(frames_per_whole) / WHOLE_NOTE;
        return true;
    }
    return false;
}

// Keeps the exact frame position where it is while the tempo changes.
void rescale(double& count, double old_tbase, double tbase) {
    count = count * old_tbase / tbase;
}

void addToLoop(TrackClock& k, double len, int frames) {
    if (k.after_loop_point) {
        k.lcount += len;
        k.lframe = wrapAdd(k.lframe, frames);
    }
}

void advanceTrack(TrackClock& k, double len) {
    k.count_t += len;
    const int previous = k.frame;
    k.frame = roundToInt(k.tbase * k.count_t);
    const int d = wrapSub(k.frame, previous);
    k.count += len;
    addToLoop(k, len, d);
}

void advanceRepeat(TrackClock& k, RepeatClock& r, double len) {
    k.count_t += len;
    r.rcount_t += len;
    const int previous = r.rframe;
    r.rframe = roundToInt(k.tbase * r.rcount_t);
    const int d = wrapSub(r.rframe, previous);
    k.count += len;
    k.frame = wrapAdd(k.frame, d);
    addToLoop(k, len, d);
    r.rcount += len;
    if (!r.escaped) {
        r.rcount_esc_t += len;
        r.rcount_esc += len;
        r.rframe_esc = wrapAdd(r.rframe_esc, d);
    }
}

// The body has been timed once; the other passes repeat its frames as the
// driver plays them, the last pass ending at the escape.
void closeRepeat(const CommandRecord& c, TrackClock& k, const RepeatClock& r) {
    const int32_t passes = wrapSub(c.param[0], 2);
    const double more = static_cast<double>(passes);
    k.count_t += more * r.rcount_t + r.rcount_esc_t;
    const double counts = more * r.rcount + r.rcount_esc;
    const int frames = wrapAdd(wrapMul(passes, r.rframe), r.rframe_esc);
    k.count += counts;
    k.frame = wrapAdd(k.frame, frames);
    addToLoop(k, counts, frames);
    const int error = wrapSub(roundToInt(k.tbase * k.count_t), k.frame);
    if (error > REPEAT_DRIFT_REPORTED) {
        k.diag.reportWarning(WARN_REPEAT2_FRAME_ERROR, c.filename, c.line);
    }
}

// Times the records after a "|:"; returns the index after its ":|", or that
// of the end record when the repeat is never closed.
size_t timeRepeatBody(RecordList& list, size_t i, TrackClock& k) {
    RepeatClock r;
    for (; i < list.size(); ++i) {
        CommandRecord& c = list[i];
        const double len = c.len; // the positions take its place
        storePosition(c, k);
        double next_tbase = 0;
        if (c.cmd == CMD_END) {
            return i;
        } else if (c.cmd == CMD_DRIVER_REPEAT_END) {
            closeRepeat(c, k, r);
            return i + 1;
        } else if (c.cmd == CMD_DRIVER_REPEAT_ESCAPE) {
            r.escaped = true;
        } else if (c.cmd == CMD_LOOP_POINT) {
            k.after_loop_point = true;
        } else if (isTimed(c.cmd)) {
            advanceRepeat(k, r, len);
        } else if (tempoOf(c, next_tbase)) {
            const double old_tbase = k.tbase;
            k.tbase = next_tbase;
            rescale(k.count_t, old_tbase, k.tbase);
            rescale(r.rcount_t, old_tbase, k.tbase);
            rescale(r.rcount_esc_t, old_tbase, k.tbase);
        }
    }
    return i;
}

} // namespace

int truncToInt(double d) {
    if (std::isnan(d)) {
        return 0;
    }
    if (d >= 2147483648.0) {
        return INT_MAX;
    }
    if (d <= -2147483649.0) {
        return INT_MIN;
    }
    return static_cast<int>(d);
}

int roundToInt(double d) {
    return truncToInt(d + 0.5);
}

const CommandRecord* durationWithTies(const CommandRecord* cmd, int& delta, bool allow_slur,
                                      const DurationCodes& codes, bool from_loop,
                                      const CommandRecord*& last) {
    auto position = [from_loop](const CommandRecord* c) { return from_loop ? c->lfrm : c->frm; };
    delta = 0;
    const CommandRecord* cur = cmd;
    for (;;) {
        const CommandRecord* next = cur + 1;
        delta = wrapAdd(delta, wrapSub(position(next), position(cur)));
        last = cur;
        if (next->cmd == codes.slur && allow_slur) {
            if (endsSlur((next + 1)->cmd, codes)) {
                return next + 1;
            }
            cur = next + 1;
        } else if (next->cmd == codes.tie) {
            cur = next;
        } else {
            return next;
        }
    }
}

const CommandRecord* durationWithTies(const CommandRecord* cmd, int& delta, int allow_slur) {
    const CommandRecord* last = cmd;
    return durationWithTies(cmd, delta, allow_slur == 1, DURATION_CODES, false, last);
}

int gateFrames(int delta_time, const GateSetting& gate_q) {
    int gate = wrapAdd(wrapMul(gate_q.rate, delta_time) / GATE_RATE_FULL, gate_q.adjust);
    if (gate > delta_time) {
        gate = delta_time;
    } else if (gate < 0) {
        gate = 0;
    }
    if (delta_time != 0 && gate <= 0) {
        gate = 1;
    }
    return gate;
}

void refuseLength(Emitter& em, int len, const CommandRecord& cmd) {
    if (len == 0) {
        em.diag.reportWarning(WARN_FRAME_LENGTH_ZERO, cmd.filename, cmd.line);
    } else {
        em.diag.reportError(ERR_NEGATIVE_FRAME_LENGTH, cmd.filename, cmd.line);
    }
}

void putLongLength(Emitter& em, int wait_com_no, int len) {
    int left = len;
    int part = std::min(left, static_cast<int>(OP_LENGTH_MAX));
    putAsm(em, part);
    left -= part;
    while (left > 0 && !trackBytesFull(em)) {
        part = std::min(left, static_cast<int>(OP_LENGTH_MAX));
        putAsm(em, wait_com_no);
        putAsm(em, part);
        left -= part;
    }
}

TrackTotals timeTrack(RecordList& list, Diagnostics& diag) {
    TrackClock k(diag);
    size_t i = 0;
    while (i < list.size()) {
        CommandRecord& c = list[i];
        const double len = c.len; // the positions take its place
        storePosition(c, k);
        double next_tbase = 0;
        if (c.cmd == CMD_END) {
            return TrackTotals{k.count, k.lcount};
        } else if (c.cmd == CMD_DRIVER_REPEAT_START) {
            i = timeRepeatBody(list, i + 1, k);
            continue;
        } else if (c.cmd == CMD_LOOP_POINT) {
            k.after_loop_point = true;
        } else if (isTimed(c.cmd)) {
            advanceTrack(k, len);
        } else if (tempoOf(c, next_tbase)) {
            const double old_tbase = k.tbase;
            k.tbase = next_tbase;
            rescale(k.count_t, old_tbase, k.tbase);
        }
        ++i;
    }
    return TrackTotals{};
}

} // namespace velmoc
