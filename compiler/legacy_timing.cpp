#include "compiler/legacy_timing.h"

#include "compiler/legacy_command.h"

namespace velmoc {

namespace {

bool isLegacyTimed(int32_t code) {
    return isLegacyNote(code) || code == CMD_REST || code == CODE_TIE ||
           code == CODE_NOTE_FREQUENCY || code == CODE_NOTE_NUMBER || code == CODE_WAIT;
}

constexpr DurationCodes LEGACY_DURATION_CODES = {CODE_SLUR,
                                                 CODE_TIE,
                                                 CODE_LOOP_POINT,
                                                 CODE_DRIVER_REPEAT_START,
                                                 CODE_DRIVER_REPEAT_END,
                                                 CODE_DRIVER_REPEAT_ESCAPE};

// Frames of `len` counts at `tempo`; a tempo of 0 lets no time pass.
double framesOf(double len, int32_t tempo) {
    return tempo == 0 ? 0 : len * TEMPO_FACTOR / tempo;
}

// Inside a driver repeat the product is truncated before the division.
double repeatFramesOf(double len, int32_t tempo) {
    return tempo == 0 ? 0 : truncToInt(len * TEMPO_FACTOR) / static_cast<double>(tempo);
}

// Running positions of the track.
struct LegacyTrackClock {
    int32_t tempo = TEMPO_START;
    bool after_loop_point = false; // once the loop point has been passed
    double count = 0;
    double frame = 0;
    double lcount = 0;
    double lframe = 0;
};

// Sums of one pass through a driver repeat's body, whole and up to its escape.
struct LegacyRepeatClock {
    double count = 0;
    double frames = 0;
    double count_esc = 0;
    double frames_esc = 0;
    bool escaped = false;
};

void storeLegacyPosition(CommandRecord& c, const LegacyTrackClock& k) {
    c.frm = truncToInt(k.frame);
    c.lfrm = truncToInt(k.lframe);
}

void advance(LegacyTrackClock& k, double len, double frames) {
    k.count += len;
    k.frame += frames;
    if (k.after_loop_point) {
        k.lcount += len;
        k.lframe += frames;
    }
}

// Records that change the clock without taking time; false for the others.
bool setClock(const CommandRecord& c, LegacyTrackClock& k) {
    if (c.cmd == CODE_TEMPO) {
        k.tempo = c.param[0];
        return true;
    }
    if (c.cmd == CODE_LOOP_POINT) {
        k.after_loop_point = true;
        return true;
    }
    return false;
}

// The body has been timed once; the other passes repeat its truncated
// frames as the driver plays them, the last pass ending at the escape.
void closeLegacyRepeat(const CommandRecord& c, LegacyTrackClock& k, const LegacyRepeatClock& r) {
    const double more = static_cast<double>(wrapSub(c.param[0], 2));
    const double counts = more * r.count + r.count_esc;
    const double frames = more * truncToInt(r.frames) + truncToInt(r.frames_esc);
    advance(k, counts, frames);
}

// Times the records after a "|:"; returns the index after its ":|", or that
// of the end record when the repeat is never closed.
size_t timeLegacyRepeatBody(RecordList& list, size_t i, LegacyTrackClock& k) {
    LegacyRepeatClock r;
    for (; i < list.size(); ++i) {
        CommandRecord& c = list[i];
        const double len = c.len; // the positions take its place
        storeLegacyPosition(c, k);
        if (c.cmd == CMD_END) {
            return i;
        }
        if (c.cmd == CODE_DRIVER_REPEAT_END) {
            closeLegacyRepeat(c, k, r);
            return i + 1;
        }
        if (c.cmd == CODE_DRIVER_REPEAT_ESCAPE) {
            r.escaped = true;
        } else if (isLegacyTimed(c.cmd)) {
            const double frames = repeatFramesOf(len, k.tempo);
            advance(k, len, frames);
            r.count += len;
            r.frames += frames;
            if (!r.escaped) {
                r.count_esc += len;
                r.frames_esc += frames;
            }
        } else {
            setClock(c, k);
        }
    }
    return i;
}

} // namespace

TrackTotals timeLegacyTrack(RecordList& list) {
    LegacyTrackClock k;
    size_t i = 0;
    while (i < list.size()) {
        CommandRecord& c = list[i];
        const double len = c.len; // the positions take its place
        storeLegacyPosition(c, k);
        if (c.cmd == CMD_END) {
            return TrackTotals{k.count, k.lcount};
        }
        if (c.cmd == CODE_DRIVER_REPEAT_START) {
            i = timeLegacyRepeatBody(list, i + 1, k);
            continue;
        }
        if (isLegacyTimed(c.cmd)) {
            advance(k, len, framesOf(len, k.tempo));
        } else {
            setClock(c, k);
        }
        ++i;
    }
    return TrackTotals{};
}

const CommandRecord* legacyDeltaTime(const CommandRecord* cmd, int& delta, bool allow_slur,
                                     bool from_loop, const CommandRecord*& last) {
    return velmoc::durationWithTies(cmd, delta, allow_slur, LEGACY_DURATION_CODES, from_loop, last);
}

int legacyGateTime(int duration, int setting) {
    const int gate =
        setting >= 0 ? wrapMul(duration, setting) / GATE_FULL : wrapAdd(duration, setting);
    return gate <= 0 ? 1 : gate;
}

} // namespace velmoc
