// The VRC7's sound: six two-operator FM channels (a modulator bending the
// phase of a carrier), the 15 instruments built into the chip and a custom
// one, with envelopes, key scaling, feedback, rectified waves and the
// tremolo and vibrato of the whole chip, at the chip's own rate of one sample
// every 36 CPU cycles.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "play/band_limited.h"

namespace velmoc {

class Vrc7 {
  public:
    Vrc7(BandLimitedBuffer& buffer, double gain);
    void reset();
    void run(int64_t until);
    // A write at cycle `now`: $9010 selects a register, $9030 writes it.
    // The chip needs 6 CPU cycles after a select and 42 after a data write
    // before it takes the next one: a write that comes sooner is lost (and
    // counted). Other addresses are ignored.
    void write(int64_t now, uint16_t address, uint8_t value);
    long dropped() const { return dropped_; }

  private:
    enum class Stage { ATTACK, DECAY, SUSTAIN, RELEASE, OFF };
    struct Operator {
        double phase = 0;       // in cycles
        double attenuation = 0; // the envelope's, in dB
        Stage stage = Stage::OFF;
        double feedback[2] = {0, 0}; // the modulator's last two outputs
    };
    struct Channel {
        Operator op[2]; // modulator, carrier
        int fnum = 0, block = 0, instrument = 0, volume = 0;
        bool key = false, sustain = false;
        double octave = 0; // block + log2(fnum / 512), for the key-scale level
    };

    const uint8_t* patch(const Channel& c) const;
    int keyScaleRate(const Channel& c, const uint8_t* p, int op) const;
    double rate(const Channel& c, const uint8_t* p, int op, int r) const;
    void envelope(Channel& c, const uint8_t* p, int op);
    void keyOn(Channel& c);
    void keyOff(Channel& c);
    double sample();
    double channelOutput(Channel& c, double tremolo_db, double vibrato);
    void setRegister(int reg, uint8_t value);

    StepOutput out_;
    double gain_;
    // Tables of the chip's curves, made once: a sine cycle, attenuation in
    // 1/8 dB to amplitude, and by effective rate (0-63) the decay in dB per
    // sample and the attack's factor per sample.
    std::vector<float> sine_, amplitude_;
    std::array<double, 64> decay_{}, attack_{};

    std::array<uint8_t, 8> custom_{};
    std::array<Channel, 6> channels_;
    int select_ = 0;
    int64_t last_write_ = -1000;
    bool last_was_data_ = false;
    long dropped_ = 0;
    int64_t next_sample_ = 0;
    double tremolo_phase_ = 0, vibrato_phase_ = 0; // in cycles of the chip's LFOs
};

} // namespace velmoc
