#include "play/mmc5.h"

#include <algorithm>

#include "play/chip_levels.h"

namespace velmoc {
namespace {

// CPU cycles between ticks of the fixed 240 Hz clock (f_CPU / 240).
constexpr int64_t TICK_CYCLES = 7457;

} // namespace

Mmc5::Mmc5(BandLimitedBuffer& buffer, double pulse_gain, double pcm_gain)
    : out_(buffer), pulse_gain_(pulse_gain), pcm_gain_(pcm_gain) {
    reset();
}

void Mmc5::reset() {
    pulse_[0] = apu::Pulse(false, false);
    pulse_[1] = apu::Pulse(false, false);
    next_tick_ = TICK_CYCLES;
    read_mode_ = true;
    pcm_ = 0;
    out_.clear();
}

float Mmc5::level() const {
    return static_cast<float>(pulse_gain_ * pulseMix(pulse_[0].output() + pulse_[1].output()) +
                              pcm_gain_ * pcm_);
}

void Mmc5::run(int64_t until) {
    while (next_tick_ < until) {
        runPulses(next_tick_);
        for (apu::Pulse& p : pulse_) {
            p.quarterFrame();
            p.halfFrame();
        }
        out_.set(next_tick_, level());
        next_tick_ += TICK_CYCLES;
    }
    runPulses(until);
}

void Mmc5::runPulses(int64_t until) {
    const bool a = !pulse_[0].silent(), b = !pulse_[1].silent();
    for (;;) {
        const int64_t t = a && b ? std::min(pulse_[0].next(), pulse_[1].next())
                          : a    ? pulse_[0].next()
                          : b    ? pulse_[1].next()
                                 : until;
        if (t >= until) {
            break;
        }
        if (a && pulse_[0].next() == t) {
            pulse_[0].clock();
        }
        if (b && pulse_[1].next() == t) {
            pulse_[1].clock();
        }
        out_.set(t, level());
    }
    if (!a) {
        pulse_[0].skipTo(until);
    }
    if (!b) {
        pulse_[1].skipTo(until);
    }
}

void Mmc5::write(int64_t now, uint16_t address, uint8_t value) {
    if (address >= 0x5000 && address <= 0x5007) {
        pulse_[(address >> 2) & 1].write(address & 3, value);
    } else if (address == 0x5010) {
        read_mode_ = (value & 1) != 0;
    } else if (address == 0x5011) {
        // Writes of 0 leave the DAC as it is.
        if (!read_mode_ && value != 0) {
            pcm_ = value;
        }
    } else if (address == 0x5015) {
        pulse_[0].length.setEnabled((value & 1) != 0);
        pulse_[1].length.setEnabled((value & 2) != 0);
    } else {
        return;
    }
    out_.set(now, level());
}

} // namespace velmoc
