// The MMC5's sound: two pulses as the 2A03's (without sweep, clocked at a
// fixed 240 Hz) and the 8-bit PCM in its write mode, inverted against the
// 2A03.
#pragma once

#include <cstdint>

#include "play/apu_units.h"
#include "play/band_limited.h"

namespace velmoc {

class Mmc5 {
  public:
    Mmc5(BandLimitedBuffer& buffer, double pulse_gain, double pcm_gain);
    void reset();
    void run(int64_t until);
    // A write at cycle `now`; addresses other than $5000-$5015 are ignored.
    void write(int64_t now, uint16_t address, uint8_t value);

  private:
    void runPulses(int64_t until);
    float level() const;

    StepOutput out_;
    double pulse_gain_, pcm_gain_;
    apu::Pulse pulse_[2] = {{false, false}, {false, false}};
    int64_t next_tick_ = 0; // the 240 Hz clock of the envelopes and lengths
    bool read_mode_ = true; // $5010 bit 0, 1 from power-on
    int pcm_ = 0;
};

} // namespace velmoc
