// The namco106's sound: up to eight wavetable channels in its 128 bytes of
// RAM, serviced one at a time every 15 CPU cycles. The chip shows one channel
// at a time on its DAC; here the channels' values are averaged instead, which
// keeps the level (eight channels as loud as one) without the whine of the
// switching.
#pragma once

#include <array>
#include <cstdint>

#include "play/band_limited.h"

namespace velmoc {

class Namco106 {
  public:
    Namco106(BandLimitedBuffer& buffer, double gain);
    void reset();
    void run(int64_t until);
    // A write at cycle `now`: $F800 sets the RAM address (bit 7: step it
    // after each access), $4800 writes the RAM there; other addresses are ignored.
    void write(int64_t now, uint16_t address, uint8_t value);

  private:
    int channels() const { return ((ram_[0x7F] >> 4) & 7) + 1; }
    void update(int channel);
    float level() const;

    StepOutput out_;
    double gain_;
    std::array<uint8_t, 128> ram_{};
    int address_ = 0;
    bool increment_ = false;
    int64_t next_ = 0;           // the cycle of the next service
    std::array<int, 8> value_{}; // each channel's (sample - 8) x volume
};

} // namespace velmoc
