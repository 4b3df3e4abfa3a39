/*
 * Turns VRC6 register writes into level steps in a band-limited output. Writes only change channel
 * state and set the level at their own cycle, while run() clocks the dividers and emits a step at
 * each clock. The two share each channel's next clock time, so run() must reach a write's cycle
 * before that write is applied.
 */
#include "play/vrc6.h"

#include <algorithm>
#include <limits>

namespace velmoc {

Vrc6::Vrc6(BandLimitedBuffer& buffer, double gain) : out_(buffer), gain_(gain) {
    reset();
}

void Vrc6::reset() {
    pulse_[0] = Pulse();
    pulse_[1] = Pulse();
    saw_ = Saw();
    halt_ = false;
    shift_ = 0;
    out_.clear();
}

void Vrc6::run(int64_t until) {
    // Only writes change these conditions, so they hold for the whole run; a halted channel keeps
    // its last level.
    const bool p0 = !halt_ && pulse_[0].clocks(), p1 = !halt_ && pulse_[1].clocks();
    const bool saw = !halt_ && saw_.enabled;
    for (;;) {
        int64_t t = std::numeric_limits<int64_t>::max();
        t = p0 ? std::min(t, pulse_[0].next) : t;
        t = p1 ? std::min(t, pulse_[1].next) : t;
        t = saw ? std::min(t, saw_.next) : t;
        // A clock due exactly at until waits for the next run, so a write at that cycle takes
        // effect first.
        if (t >= until) {
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if ((k == 0 ? p0 : p1) && pulse_[k].next == t) {
                pulse_[k].clock();
                pulse_[k].next += cycles(pulse_[k].period);
            }
        }
        if (saw && saw_.next == t) {
            saw_.clock();
            saw_.next += cycles(saw_.period);
        }
        out_.set(t, level());
    }
    // A stopped divider starts counting again from the next write.
    pulse_[0].next = p0 ? pulse_[0].next : until;
    pulse_[1].next = p1 ? pulse_[1].next : until;
    saw_.next = saw ? saw_.next : until;
}

void Vrc6::write(int64_t now, uint16_t address, uint8_t value) {
    const int channel = (address >> 12) - 9; // 0, 1: the pulses; 2: the saw
    const int reg = address & 0x0FFF;
    if (channel < 0 || channel > 2 || reg > 3) {
        return;
    }
    if (reg == 3) {
        if (channel == 0) {
            halt_ = (value & 1) != 0;
            // Bit 2 wins over bit 1: with shift 8, period 0xFFF gives 15 + 1 = 16 cycles a clock.
            shift_ = (value & 4) != 0 ? 8 : (value & 2) != 0 ? 4 : 0;
        }
    } else if (channel < 2) {
        Pulse& p = pulse_[channel];
        if (reg == 0) {
            p.constant = (value & 0x80) != 0;
            p.duty = (value >> 4) & 7;
            p.volume = value & 15;
        } else if (reg == 1) {
            // The pending clock keeps its time; the new period counts from there.
            p.period = (p.period & 0xF00) | value;
        } else {
            p.period = (p.period & 0xFF) | ((value & 15) << 8);
            p.enabled = (value & 0x80) != 0;
            if (!p.enabled) {
                // Once enabled again, duty 7 gives low output until the eighth clock brings step
                // to 7.
                p.step = 15;
            }
        }
    } else if (reg == 0) {
        saw_.rate = value & 0x3F;
    } else if (reg == 1) {
        saw_.period = (saw_.period & 0xF00) | value;
    } else if (reg == 2) {
        saw_.period = (saw_.period & 0xFF) | ((value & 15) << 8);
        saw_.enabled = (value & 0x80) != 0;
        if (!saw_.enabled) {
            saw_.step = 0;
            saw_.accumulator = 0;
        }
    }
    out_.set(now, level());
}

} // namespace velmoc
