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
    // What an operator's instrument, pitch and volume make of it, worked out
    // at each write: the envelope's steps per sample in dB (the attack's as
    // a factor), the fixed attenuation, the multiplier and the switches.
    struct Settings {
        double attack = 1, decay = 0, sustain_level = 0, sustain_fall = 0, release = 0;
        double attenuation = 0; // key scaling, and total level or volume
        int multiplier_x2 = 1;
        bool tremolo = false, vibrato = false, rectified = false;
    };
    struct Operator {
        uint32_t phase = 0;     // 2^32 to a cycle
        double attenuation = 0; // the envelope's, in dB
        Stage stage = Stage::OFF;
        Settings set;
    };
    struct Channel {
        Operator op[2]; // modulator, carrier
        int fnum = 0, block = 0, instrument = 0, volume = 0;
        bool key = false, sustain = false;
        double octave = 0;          // block + log2(fnum / 512), for the key-scale level
        uint64_t step = 0;          // the phase's step per sample at multiplier 1/2
        double feedback = 0;        // the modulator's phase shift in cycles per unit of output
        double history[2] = {0, 0}; // the modulator's last two outputs
    };

    const uint8_t* patch(const Channel& c) const;
    int keyScaleRate(const Channel& c, const uint8_t* p, int op) const;
    double rate(const Channel& c, const uint8_t* p, int op, int r) const;
    void configure(Channel& c);
    static void envelope(Operator& o);
    void keyOn(Channel& c);
    void keyOff(Channel& c);
    double sample();
    double channelOutput(Channel& c, double tremolo_db, double vibrato);
    double operatorOutput(Operator& o, const Channel& c, double shift, double tremolo_db,
                          double vibrato);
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
