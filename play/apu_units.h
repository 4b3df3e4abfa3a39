// The parts that the 2A03's channels share with the MMC5's pulses: the
// hardware tables, the envelope, the length counter and the pulse channel
// with its duty sequencer and (on the 2A03) its sweep unit.
#pragma once

#include <array>
#include <cstdint>

namespace velmoc::apu {

// The length counter's loads by the 5-bit index written with the period's top bits.
constexpr std::array<uint8_t, 32> LENGTH_TABLE = {10, 254, 20,  2,  40, 4,  80, 6,  160, 8,  60,
                                                  10, 14,  12,  26, 14, 12, 16, 24, 18,  48, 20,
                                                  96, 22,  192, 24, 72, 26, 16, 28, 32,  30};

// The pulse's eight steps for each duty, in playback order.
constexpr std::array<std::array<uint8_t, 8>, 4> DUTY_TABLE = {{
    {0, 1, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 1, 0, 0, 0},
    {1, 0, 0, 1, 1, 1, 1, 1},
}};

// The triangle's 32 steps.
constexpr std::array<uint8_t, 32> TRIANGLE_STEPS = {15, 14, 13, 12, 11, 10, 9,  8,  7,  6, 5,
                                                    4,  3,  2,  1,  0,  0,  1,  2,  3,  4, 5,
                                                    6,  7,  8,  9,  10, 11, 12, 13, 14, 15};

// The noise's timer periods in CPU cycles (NTSC).
constexpr std::array<uint16_t, 16> NOISE_PERIODS = {4,   8,   16,  32,  64,  96,   128,  160,
                                                    202, 254, 380, 508, 762, 1016, 2034, 4068};

// The DMC's CPU cycles per output bit (NTSC).
constexpr std::array<uint16_t, 16> DMC_RATES = {428, 380, 340, 320, 286, 254, 226, 214,
                                                190, 160, 142, 128, 106, 84,  72,  54};

// The volume unit of the pulses and the noise.
struct Envelope {
    bool start = false, loop = false, constant = false;
    uint8_t period = 0; // V: the constant volume, or the divider's period - 1
    uint8_t divider = 0, decay = 0;

    void write(uint8_t value) {
        loop = (value & 0x20) != 0;
        constant = (value & 0x10) != 0;
        period = value & 0x0F;
    }
    // A quarter-frame clock.
    void clock();
    int volume() const { return constant ? period : decay; }
};

struct LengthCounter {
    uint8_t value = 0;
    bool halt = false, enabled = false;

    void load(int index) {
        if (enabled) {
            value = LENGTH_TABLE[index & 31];
        }
    }
    void setEnabled(bool on) {
        enabled = on;
        if (!on) {
            value = 0;
        }
    }
    // A half-frame clock.
    void clock() {
        if (!halt && value > 0) {
            --value;
        }
    }
};

// A pulse channel. The 2A03's has the sweep unit and its muting (`sweep`),
// and pulse 1 negates by ones' complement; the MMC5's has neither.
class Pulse {
  public:
    Pulse(bool sweep, bool ones_complement) : sweep_(sweep), ones_complement_(ones_complement) {}

    // Register 0-3 of the channel. A new period takes effect when the
    // timer's count ends, as on the chip.
    void write(int reg, uint8_t value);
    void quarterFrame() { envelope_.clock(); }
    void halfFrame();

    int output() const {
        return audible() && DUTY_TABLE[duty_][step_] != 0 ? envelope_.volume() : 0;
    }
    // The output stays 0 until a write or a frame clock.
    bool silent() const { return !audible() || envelope_.volume() == 0; }
    // The cycle of the sequencer's next step.
    int64_t next() const { return next_; }
    void clock() {
        step_ = (step_ + 1) & 7;
        next_ += stepCycles();
    }
    // Runs the sequencer to `cycle` without output.
    void skipTo(int64_t cycle);

    LengthCounter length;

  private:
    int64_t stepCycles() const { return 2 * (static_cast<int64_t>(period_) + 1); }
    bool audible() const { return length.value > 0 && !muted(); }
    bool muted() const { return sweep_ && (period_ < 8 || target() > 0x7FF); }
    int target() const;

    bool sweep_, ones_complement_;
    Envelope envelope_;
    int duty_ = 0, step_ = 0, period_ = 0;
    int64_t next_ = 2;
    bool sweep_enabled_ = false, sweep_negate_ = false, sweep_reload_ = false;
    int sweep_period_ = 0, sweep_shift_ = 0, sweep_divider_ = 0;
};

} // namespace velmoc::apu
