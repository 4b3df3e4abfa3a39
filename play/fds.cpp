/*
 * Turns register writes into the output level of one wavetable channel, held as a single state
 * that reset() replaces whole. run() advances that state in ticks of 16 cycles; a tick moves the
 * envelopes first, then the modulation, then the wave position, and hands the level to the step
 * output. write() changes the state at once and affects the ticks not yet run, so run() must have
 * reached the write's cycle first. The bent pitch is cached, and -1 marks it stale whenever
 * something it depends on may have changed.
 */
#include "play/fds.h"

#include <algorithm>

namespace velmoc {
namespace {

constexpr int64_t TICK_CYCLES = 16;
// The mod counter's change by table value; 4 resets it to 0.
constexpr std::array<int, 8> MOD_STEPS = {0, 1, 2, 4, 0, -4, -2, -1};
constexpr int MOD_RESET = 4;
// The output's scale by $4089's master volume: 2/2, 2/3, 2/4, 2/5.
constexpr std::array<double, 4> MASTER_VOLUME = {1.0, 2.0 / 3.0, 0.5, 0.4};

// A 7-bit two's-complement value.
int wrap7(int v) {
    return ((v + 64) & 127) - 64;
}

} // namespace

// The low six bits serve twice: with bit 7 set they are also the gain itself, up to 63, while with
// it clear the ramp starts from the gain already there.
void Fds::Envelope::write(uint8_t value) {
    off = (value & 0x80) != 0;
    up = (value & 0x40) != 0;
    speed = value & 0x3F;
    if (off) {
        gain = speed;
    }
}

Fds::Fds(BandLimitedBuffer& buffer, double gain) : out_(buffer), gain_(gain) {
    reset();
}

void Fds::reset() {
    s_ = State();
    s_.next_tick = TICK_CYCLES;
    out_.clear();
}

float Fds::level() const {
    if (s_.wave_write) {
        return s_.held;
    }
    // The gain is capped at 32 here because a direct write can set up to 63.
    return static_cast<float>(s_.wave[s_.position] * std::min(s_.latched_gain, 32) *
                              MASTER_VOLUME[s_.master] * gain_);
}

// The pitch bent by the mod counter and the mod depth, as the chip computes it.
int Fds::modulatedPitch() const {
    const int c = s_.mod_counter;
    int x = c * s_.depth.gain;
    const int rest = x & 15;
    x >>= 4;
    if (rest != 0 && (x & 0x80) == 0) {
        x += c < 0 ? -1 : 2;
    }
    if (x >= 192) {
        x -= 256;
    } else if (x < -64) {
        x += 256;
    }
    int y = s_.pitch * x;
    const int rest2 = y & 63;
    y >>= 6;
    if (rest2 >= 32) {
        ++y;
    }
    return std::max(0, s_.pitch + y);
}

void Fds::stepModulation() {
    const int v = s_.mod_table[s_.mod_position >> 1];
    s_.mod_counter = v == MOD_RESET ? 0 : wrap7(s_.mod_counter + MOD_STEPS[v]);
    s_.mod_position = (s_.mod_position + 1) & 63;
}

void Fds::tick(int64_t now) {
    if (!s_.envelopes_off && !s_.halt) {
        if (!s_.volume.off && now >= s_.volume.next) {
            s_.volume.tick();
            s_.volume.next += envelopePeriod(s_.volume);
        }
        if (!s_.depth.off && now >= s_.depth.next) {
            s_.depth.tick();
            s_.depth.next += envelopePeriod(s_.depth);
            s_.bent_pitch = -1;
        }
    }
    if (!s_.mod_halt) {
        s_.mod_accumulator += static_cast<uint32_t>(s_.mod_freq);
        // Accumulator and frequency are each below 4096, so one tick overflows at most once; the
        // force bit steps on every tick regardless.
        if (s_.mod_accumulator >= 4096 || s_.mod_force) {
            s_.mod_accumulator &= 0xFFF;
            stepModulation();
            s_.bent_pitch = -1;
        }
    }
    if (s_.halt) {
        s_.latched_gain = s_.volume.gain;
    } else if (!s_.wave_write) {
        if (s_.bent_pitch < 0) {
            s_.bent_pitch = modulatedPitch();
        }
        // The low 12 bits are the fraction of a wave step: pitch 1024 moves one step every four
        // ticks. Strong upward modulation can move several steps in one tick.
        s_.wave_accumulator += static_cast<uint32_t>(s_.bent_pitch);
        const int steps = static_cast<int>(s_.wave_accumulator >> 12);
        s_.wave_accumulator &= 0xFFF;
        if (s_.position + steps >= 64) {
            // A new gain takes effect at the start of the wave's cycle.
            s_.latched_gain = s_.volume.gain;
        }
        s_.position = (s_.position + steps) & 63;
    }
    out_.set(now, level());
}

void Fds::run(int64_t until) {
    // A tick falling exactly on `until` is left for the next call, so a write at that cycle comes
    // before it.
    while (s_.next_tick < until) {
        tick(s_.next_tick);
        s_.next_tick += TICK_CYCLES;
    }
}

void Fds::write(int64_t now, uint16_t address, uint8_t value) {
    // Handled ahead of the enable test, since otherwise a disabled chip could never be enabled
    // again.
    if (address == 0x4023) {
        s_.enabled = (value & 2) != 0;
        return;
    }
    if (!s_.enabled || address < 0x4040 || address > 0x408A) {
        return;
    }
    if (address < 0x4080) {
        if (s_.wave_write) {
            s_.wave[address - 0x4040] = value & 0x3F;
        }
        return;
    }
    switch (address) {
    case 0x4080:
        s_.volume.write(value);
        // The period is taken after the write because it depends on the speed just stored.
        s_.volume.next = now + envelopePeriod(s_.volume);
        break;
    case 0x4082:
        s_.pitch = (s_.pitch & 0xF00) | value;
        break;
    case 0x4083:
        s_.pitch = (s_.pitch & 0xFF) | (value & 15) << 8;
        s_.halt = (value & 0x80) != 0;
        s_.envelopes_off = (value & 0x40) != 0;
        if (s_.halt) {
            s_.position = 0;
            s_.wave_accumulator = 0;
        }
        break;
    case 0x4084:
        s_.depth.write(value);
        s_.depth.next = now + envelopePeriod(s_.depth);
        break;
    case 0x4085:
        s_.mod_counter = wrap7(value & 0x7F);
        break;
    case 0x4086:
        s_.mod_freq = (s_.mod_freq & 0xF00) | value;
        break;
    case 0x4087:
        s_.mod_freq = (s_.mod_freq & 0xFF) | (value & 15) << 8;
        s_.mod_halt = (value & 0x80) != 0;
        s_.mod_force = (value & 0x40) != 0;
        if (s_.mod_halt) {
            s_.mod_accumulator = 0;
        }
        break;
    case 0x4088:
        // The table takes a new entry at its position only while halted.
        if (s_.mod_halt) {
            s_.mod_table[s_.mod_position >> 1] = value & 7;
            // Two positions make one entry, so 32 writes fill the table and bring the position
            // back to where it began.
            s_.mod_position = (s_.mod_position + 2) & 63;
        }
        break;
    case 0x4089:
        // The level is captured before the flag is set, as level() returns the held value from
        // then on; a repeated open keeps the first one.
        if ((value & 0x80) != 0 && !s_.wave_write) {
            s_.held = level();
        }
        s_.wave_write = (value & 0x80) != 0;
        s_.master = value & 3;
        break;
    case 0x408A:
        s_.speed = value;
        break;
    default:
        return;
    }
    s_.bent_pitch = -1;
    out_.set(now, level());
}

} // namespace velmoc
