/*
 * Emulates the sound channels of the NES APU and feeds their mixed level to a band-limited buffer,
 * timed in CPU cycles. `run` advances to a given cycle, stopping at each frame counter step, and
 * runChannels clocks the channels between those steps. `write` changes registers but advances
 * nothing, so the caller has to run up to the cycle of a write first. Each channel keeps the cycle
 * of its next clock, which must not fall behind the time already run.
 */
#include "play/apu.h"

#include <algorithm>
#include <array>
#include <limits>

#include "play/chip_levels.h"

namespace velmoc {
namespace {

// Stands for no channel due: it is never below `until`, so the loop in runChannels ends.
constexpr int64_t NEVER = std::numeric_limits<int64_t>::max();

// The frame counter's steps in CPU cycles from the start of its sequence
// (the half-frame steps are also quarter frames), and the sequence's length.
struct FrameEvent {
    int cycle;
    bool half;
};
// Both sequences have four events, since the five-step mode has one step that clocks nothing;
// `length` is the last event's cycle plus one.
struct FrameSequence {
    std::array<FrameEvent, 4> steps;
    int length;
};
constexpr FrameSequence FOUR_STEP = {
    {{{7457, false}, {14913, true}, {22371, false}, {29829, true}}}, 29830};
constexpr FrameSequence FIVE_STEP = {
    {{{7457, false}, {14913, true}, {22371, false}, {37281, true}}}, 37282};

} // namespace

// Moves `next` by whole steps to the first one at or after `cycle`, keeping its phase. With next =
// 100, period = 9 and cycle = 125, three steps of 10 give 130.
void Apu::Triangle::skipTo(int64_t cycle) {
    if (next < cycle) {
        const int64_t step_cycles = period + 1;
        next += (cycle - next + step_cycles - 1) / step_cycles * step_cycles;
    }
}

// The flag is cleared after it is used, and only while `control` is off; with `control` on, a
// pending reload repeats every quarter frame and the counter does not run down.
void Apu::Triangle::quarterFrame() {
    if (reload) {
        linear = reload_value;
    } else if (linear > 0) {
        --linear;
    }
    if (!control) {
        reload = false;
    }
}

void Apu::Dmc::clock(const SampleReader& reader) {
    if (!silence) {
        // Bits are played lowest first. The bounds keep the level within 0 to 127: a step that
        // would leave the range is dropped, not clamped, so 126 stays 126.
        if ((shift & 1) != 0) {
            if (level <= 125) {
                level += 2;
            }
        } else if (level >= 2) {
            level -= 2;
        }
        shift >>= 1;
    }
    // The bit counter runs on during silence, so a new byte starts only on an 8-bit boundary. The
    // buffer is refilled as soon as it is emptied, to have the next byte ready in time.
    if (--bits == 0) {
        bits = 8;
        silence = !buffered;
        if (buffered) {
            shift = buffer;
            buffered = false;
            fetch(reader);
        }
    }
    next += rate;
}

void Apu::Dmc::fetch(const SampleReader& reader) {
    if (buffered || remaining == 0) {
        return;
    }
    buffer = reader ? reader(address) : 0;
    buffered = true;
    address = address == 0xFFFF ? 0x8000 : static_cast<uint16_t>(address + 1);
    // A looping sample restarts when its last byte is fetched, not when it has been played, which
    // leaves no gap.
    if (--remaining == 0 && loop) {
        restart();
    }
}

void Apu::Dmc::skipTo(int64_t cycle) {
    if (next < cycle) {
        const int64_t n = (cycle - next + rate - 1) / rate;
        // Works out where n clocks leave a counter that runs from 8 to 1. With bits = 3 and n = 5
        // the inner remainder is -3, made 5 by adding 8, and the result is 6 (2, 1, 8, 7, 6).
        bits = static_cast<int>(((bits - n - 1) % 8 + 8) % 8) + 1;
        next += n * rate;
    }
}

Apu::Apu(BandLimitedBuffer& buffer, double gain) : out_(buffer), gain_(gain) {
    reset();
}

void Apu::reset() {
    pulse1_ = apu::Pulse(true, true);
    pulse2_ = apu::Pulse(true, false);
    triangle_ = Triangle();
    noise_ = Noise();
    dmc_ = Dmc();
    sequence_start_ = 0;
    five_step_ = false;
    frame_step_ = 0;
    mixed_ = Mixed();
    out_.clear();
    // The triangle rests on its first step (15) from power-on: a level, not a step.
    out_.preset(mix());
}

// Each group of the mixer is worked out again only when its inputs change.
float Apu::mix() {
    const int pulses = pulse1_.output() + pulse2_.output();
    const double triangle = triangle_.output();
    const int noise = noise_.output();
    if (pulses != mixed_.pulses) {
        mixed_.pulses = pulses;
        mixed_.pulse_out = pulseMix(pulses);
    }
    // The triangle, noise and DMC share one mixing formula, so a change in one of them means
    // working out the group again.
    if (triangle != mixed_.triangle || noise != mixed_.noise || dmc_.level != mixed_.dmc) {
        mixed_.triangle = triangle;
        mixed_.noise = noise;
        mixed_.dmc = dmc_.level;
        mixed_.tnd_out = tndMix(triangle, noise, dmc_.level);
    }
    return static_cast<float>((mixed_.pulse_out + mixed_.tnd_out) * gain_);
}

void Apu::run(int64_t until) {
    for (;;) {
        const FrameSequence& seq = five_step_ ? FIVE_STEP : FOUR_STEP;
        const int64_t at = sequence_start_ + seq.steps[frame_step_].cycle;
        // A step due exactly at `until` waits for the next call, so a register write at that cycle
        // comes before it.
        if (at >= until) {
            break;
        }
        runChannels(at);
        if (seq.steps[frame_step_].half) {
            halfFrame();
        }
        quarterFrame();
        if (++frame_step_ == 4) {
            frame_step_ = 0;
            sequence_start_ += seq.length;
        }
        out_.set(at, mix());
    }
    runChannels(until);
}

// The channels' steps before `until`, in time order, each mixed as it comes.
// A channel that cannot change its output is skipped over instead.
void Apu::runChannels(int64_t until) {
    // These flags hold for the whole call, even if the DMC runs out of bytes during it.
    const bool p1 = !pulse1_.silent(), p2 = !pulse2_.silent(), tri = triangle_.clocks();
    const bool noise = !noise_.silent(), dmc = dmc_.active();
    for (;;) {
        int64_t t = NEVER;
        t = p1 ? std::min(t, pulse1_.next()) : t;
        t = p2 ? std::min(t, pulse2_.next()) : t;
        t = tri ? std::min(t, triangle_.next) : t;
        t = noise ? std::min(t, noise_.next) : t;
        t = dmc ? std::min(t, dmc_.next) : t;
        if (t >= until) {
            break;
        }
        // Channels due on the same cycle are all clocked before the one mix, so no half-updated
        // level reaches the buffer.
        if (p1 && pulse1_.next() == t) {
            pulse1_.clock();
        }
        if (p2 && pulse2_.next() == t) {
            pulse2_.clock();
        }
        if (tri && triangle_.next == t) {
            triangle_.clock();
        }
        if (noise && noise_.next == t) {
            noise_.clock();
        }
        if (dmc && dmc_.next == t) {
            dmc_.clock(reader_);
        }
        out_.set(t, mix());
    }
    // Skipped channels still have to catch up, or their next clock would lie in the past once they
    // sound again.
    if (!p1) {
        pulse1_.skipTo(until);
    }
    if (!p2) {
        pulse2_.skipTo(until);
    }
    if (!tri) {
        triangle_.skipTo(until);
    }
    if (!noise) {
        noise_.skipTo(until);
    }
    if (!dmc) {
        dmc_.skipTo(until);
    }
}

void Apu::quarterFrame() {
    pulse1_.quarterFrame();
    pulse2_.quarterFrame();
    triangle_.quarterFrame();
    noise_.envelope.clock();
}

void Apu::halfFrame() {
    pulse1_.halfFrame();
    pulse2_.halfFrame();
    triangle_.length.clock();
    noise_.length.clock();
}

void Apu::writeStatus(uint8_t value) {
    pulse1_.length.setEnabled((value & 0x01) != 0);
    pulse2_.length.setEnabled((value & 0x02) != 0);
    triangle_.length.setEnabled((value & 0x04) != 0);
    noise_.length.setEnabled((value & 0x08) != 0);
    // Clearing the bit stops further fetches, but a byte already buffered still plays. Setting it
    // during a sample does not restart that sample.
    if ((value & 0x10) == 0) {
        dmc_.remaining = 0;
    } else {
        if (dmc_.remaining == 0) {
            dmc_.restart();
        }
        dmc_.fetch(reader_);
    }
}

void Apu::writeFrameCounter(int64_t now, uint8_t value) {
    five_step_ = (value & 0x80) != 0;
    // The sequence restarts 3 CPU cycles later on an APU cycle (even), 4 between.
    sequence_start_ = now + (now % 2 == 0 ? 3 : 4);
    frame_step_ = 0;
    // Selecting five steps clocks both kinds of frame at once; selecting four waits for the first
    // step.
    if (five_step_) {
        quarterFrame();
        halfFrame();
    }
}

void Apu::write(int64_t now, uint16_t address, uint8_t value) {
    if (address <= 0x4007) {
        (address < 0x4004 ? pulse1_ : pulse2_).write(address & 3, value);
    } else if (address == 0x4008) {
        triangle_.control = (value & 0x80) != 0;
        triangle_.length.halt = triangle_.control;
        triangle_.reload_value = value & 0x7F;
    } else if (address == 0x400A) {
        // `next` is left alone here, so the step already scheduled keeps its time. Writing 0xFD
        // here and 0x0A to 0x400B gives period 0x2FD and length index 1.
        triangle_.period = (triangle_.period & 0x700) | value;
    } else if (address == 0x400B) {
        triangle_.period = (triangle_.period & 0xFF) | ((value & 7) << 8);
        triangle_.length.load(value >> 3);
        triangle_.reload = true;
    } else if (address == 0x400C) {
        noise_.length.halt = (value & 0x20) != 0;
        noise_.envelope.write(value);
    } else if (address == 0x400E) {
        noise_.short_mode = (value & 0x80) != 0;
        noise_.period = apu::NOISE_PERIODS[value & 15];
    } else if (address == 0x400F) {
        noise_.length.load(value >> 3);
        noise_.envelope.start = true;
    } else if (address == 0x4010) {
        dmc_.irq = (value & 0x80) != 0;
        dmc_.loop = (value & 0x40) != 0;
        dmc_.rate = apu::DMC_RATES[value & 15];
    } else if (address == 0x4011) {
        dmc_.level = value & 0x7F;
    } else if (address == 0x4012) {
        // A value of 0xFF starts at 0xFFC0, so a longer sample relies on the address wrap in
        // `fetch`.
        dmc_.start = static_cast<uint16_t>(0xC000 + value * 64);
    } else if (address == 0x4013) {
        dmc_.sample_length = value * 16 + 1;
    } else if (address == 0x4015) {
        writeStatus(value);
    } else if (address == 0x4017) {
        writeFrameCounter(now, value);
    }
    out_.set(now, mix());
}

} // namespace velmoc
