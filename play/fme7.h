// The FME7's sound (its YM2149-type PSG with the clock halved): three square
// tones, the noise and the shared envelope, at logarithmic volume.
#pragma once

#include <array>
#include <cstdint>

#include "play/band_limited.h"

namespace velmoc {

class Fme7 {
  public:
    Fme7(BandLimitedBuffer& buffer, double gain);
    void reset();
    void run(int64_t until);
    // A write at cycle `now`: $C000 selects a register, $E000 writes it;
    // other addresses are ignored.
    void write(int64_t now, uint16_t address, uint8_t value);

  private:
    struct Tone {
        bool high = false;
        int64_t next = 0;
    };

    int64_t tonePeriod(int channel) const;
    int64_t noisePeriod() const;
    int64_t envelopePeriod() const;
    int envelopeLevel() const;
    // Whether a channel's tone can be heard changing.
    bool toneAudible(int channel) const;
    bool noiseAudible() const;
    float level() const;
    void clockNoise();
    void clockEnvelope();
    void setRegister(int64_t now, int reg, uint8_t value);

    StepOutput out_;
    double gain_;
    std::array<float, 32> amplitude_{}; // by the 5-bit envelope level; 0 is silence
    std::array<uint8_t, 16> regs_{};
    int select_ = 0;
    bool writable_ = true;
    std::array<Tone, 3> tone_;
    uint32_t lfsr_ = 1;
    int64_t noise_next_ = 0;
    // The envelope: its step in the ramp, the ramp's direction, and the level
    // it holds once it stops.
    int env_step_ = 0;
    bool env_attack_ = false, env_invert_ = false, env_holding_ = true;
    int env_hold_level_ = 0;
    int64_t env_next_ = 0;
};

} // namespace velmoc
