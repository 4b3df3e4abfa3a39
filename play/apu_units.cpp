/*
 * Clocks a pulse channel's envelope, sweep and duty position. Pulse::write() leaves start and
 * reload flags that the next quarter or half frame consumes. skipTo() moves the duty step and its
 * due cycle together, so a silent stretch keeps the phase.
 */
#include "play/apu_units.h"

namespace velmoc::apu {

void Envelope::clock() {
    if (start) {
        start = false;
        decay = 15;
        divider = period;
    } else if (divider == 0) {
        // A period of 3 counts 3, 2, 1, 0, so the decay moves on one clock in four.
        divider = period;
        if (decay > 0) {
            --decay;
        } else if (loop) {
            decay = 15;
        }
    } else {
        --divider;
    }
}

void Pulse::write(int reg, uint8_t value) {
    switch (reg) {
    case 0:
        duty_ = value >> 6;
        length.halt = (value & 0x20) != 0;
        envelope_.write(value);
        break;
    case 1:
        sweep_enabled_ = (value & 0x80) != 0;
        sweep_period_ = (value >> 4) & 7;
        sweep_negate_ = (value & 0x08) != 0;
        sweep_shift_ = value & 7;
        sweep_reload_ = true;
        break;
    case 2:
        period_ = (period_ & 0x700) | value;
        break;
    default:
        period_ = (period_ & 0xFF) | ((value & 7) << 8);
        length.load(value >> 3);
        // The sequencer restarts; the timer's count goes on.
        step_ = 0;
        envelope_.start = true;
        break;
    }
}

int Pulse::target() const {
    const int change = period_ >> sweep_shift_;
    if (!sweep_negate_) {
        return period_ + change;
    }
    // Period $100 with shift 1 gives $80, or $7F by ones' complement.
    const int t = period_ - change - (ones_complement_ ? 1 : 0);
    return t < 0 ? 0 : t;
}

void Pulse::halfFrame() {
    length.clock();
    if (!sweep_) {
        return;
    }
    if (sweep_divider_ == 0 && sweep_enabled_ && sweep_shift_ != 0 && !muted()) {
        period_ = target();
    }
    if (sweep_divider_ == 0 || sweep_reload_) {
        sweep_divider_ = sweep_period_;
        sweep_reload_ = false;
    } else {
        --sweep_divider_;
    }
}

void Pulse::skipTo(int64_t cycle) {
    if (next_ >= cycle) {
        return;
    }
    const int64_t step = stepCycles();
    // Rounds up to land at or after `cycle`: from 10 to 25 in steps of 8, n is 2 and next_ becomes
    // 26.
    const int64_t n = (cycle - next_ + step - 1) / step;
    step_ = static_cast<int>((step_ + n) & 7);
    next_ += n * step;
}

} // namespace velmoc::apu
