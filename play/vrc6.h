// The VRC6's sound: two pulses of eight duties and the sawtooth, summed as
// 6-bit levels into band-limited steps.
#pragma once

#include <cstdint>

#include "play/band_limited.h"

namespace velmoc {

class Vrc6 {
  public:
    Vrc6(BandLimitedBuffer& buffer, double gain);
    void reset();
    void run(int64_t until);
    // A write at cycle `now`; addresses other than the chip's ($9000-$9003,
    // $A000-$A002, $B000-$B002) are ignored.
    void write(int64_t now, uint16_t address, uint8_t value);

  private:
    struct Pulse {
        int volume = 0, duty = 0, period = 0;
        bool constant = false, enabled = false;
        int step = 15; // counts down; the output is high while step <= duty
        int64_t next = 0;

        int output() const { return enabled && (constant || step <= duty) ? volume : 0; }
        bool clocks() const { return enabled && !constant; }
        void clock() { step = (step + 15) & 15; }
    };
    struct Saw {
        int rate = 0, period = 0;
        bool enabled = false;
        int step = 0, accumulator = 0;
        int64_t next = 0;

        int output() const { return enabled ? accumulator >> 3 : 0; }
        void clock() {
            if (++step == 14) {
                step = 0;
                accumulator = 0;
            } else if (step % 2 == 0) {
                accumulator = (accumulator + rate) & 0xFF;
            }
        }
    };

    // CPU cycles per clock of a channel's divider, after $9003's shift.
    int64_t cycles(int period) const { return (period >> shift_) + 1; }
    float level() const {
        return static_cast<float>((pulse_[0].output() + pulse_[1].output() + saw_.output()) *
                                  gain_);
    }

    StepOutput out_;
    double gain_;
    Pulse pulse_[2];
    Saw saw_;
    bool halt_ = false;
    int shift_ = 0;
};

} // namespace velmoc
