#include "play/vrc7.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmoc {
namespace {

// The chip's sample rate: its 3.579545 MHz clock / 72, one sample every 36 CPU cycles.
constexpr int64_t SAMPLE_CYCLES = 36;
constexpr double SAMPLE_HZ = 3579545.0 / 72.0;

// The built-in instruments 1-15 (registers $00-$07 of each), as read out of the chip.
constexpr uint8_t ROM_PATCHES[15][8] = {
    {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27}, // Buzzy Bell
    {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12}, // Guitar
    {0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12}, // Wurly
    {0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27}, // Flute
    {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28}, // Clarinet
    {0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4}, // Synth
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07}, // Trumpet
    {0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17}, // Organ
    {0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01}, // Bells
    {0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02}, // Vibes
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12}, // Vibraphone
    {0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16}, // Tutti
    {0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02}, // Fretless
    {0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6}, // Synth Bass
    {0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06}, // Sweep
};

// Twice the frequency multiplier by its 4-bit code (code 0 is x 1/2).
constexpr int MULTIPLIER_X2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// The key-scale level's attenuation in dB per octave by its 2-bit code.
constexpr double KEY_SCALE_DB[4] = {0.0, 1.5, 3.0, 6.0};
// Attenuation steps: the modulator's total level, the volume and the sustain level.
constexpr double TOTAL_LEVEL_DB = 0.75, VOLUME_DB = 3.0, SUSTAIN_DB = 3.0;
// The envelope's range (7 bits of 0.375 dB); beyond it the operator is silent.
constexpr double ENVELOPE_DB = 48.0;
// The envelope's speed at effective rate 4 (the family's figures: 96 dB of
// decay in 39.28 s, a full attack in 2.826 s); every 4 steps of rate double it.
constexpr double DECAY_DB_PER_S = 96.0 / 39.28, ATTACK_S = 2.826;
// Key-off rates: with the channel's sustain bit, and for a percussive tone.
constexpr int SUSTAIN_RELEASE = 5, PERCUSSIVE_RELEASE = 7;
// The chip's LFOs: tremolo depth and rate, vibrato depth (cents) and rate.
constexpr double TREMOLO_DB = 4.8, TREMOLO_HZ = 3.7, VIBRATO_CENTS = 14.0, VIBRATO_HZ = 6.4;
// Phase shift in cycles of a full modulator output, and per unit of
// feedback 1 (pi/16; each step of feedback doubles it, to 4 pi at 7).
constexpr double MODULATION_CYCLES = 2.0, FEEDBACK_CYCLES = 1.0 / 32.0;

constexpr int SINE_BITS = 12, SINE_SIZE = 1 << SINE_BITS;
constexpr int AMPLITUDE_STEPS_PER_DB = 8;
constexpr double SILENT_DB = 120.0;

// A triangle from 0 to 1 and back over one cycle.
double triangle(double phase) {
    return phase < 0.5 ? 2 * phase : 2 - 2 * phase;
}

} // namespace

Vrc7::Vrc7(BandLimitedBuffer& buffer, double gain)
    : out_(buffer), gain_(gain), sine_(SINE_SIZE),
      amplitude_(static_cast<size_t>(SILENT_DB * AMPLITUDE_STEPS_PER_DB) + 1) {
    for (int i = 0; i < SINE_SIZE; ++i) {
        sine_[i] = static_cast<float>(std::sin(2 * std::numbers::pi * i / SINE_SIZE));
    }
    for (size_t i = 0; i + 1 < amplitude_.size(); ++i) {
        amplitude_[i] = static_cast<float>(
            std::pow(10.0, -static_cast<double>(i) / AMPLITUDE_STEPS_PER_DB / 20.0));
    }
    for (int r = 4; r < 64; ++r) {
        const double speed = std::exp2((std::min(r, 60) - 4) / 4.0);
        decay_[r] = DECAY_DB_PER_S * speed / SAMPLE_HZ;
        // The attack falls exponentially in dB: 128 times (48 dB to its last
        // 0.375 dB step) over the attack's time; from rate 60 on it is instant.
        attack_[r] = r >= 60 ? 0.0 : std::exp(-std::log(128.0) / (ATTACK_S / speed * SAMPLE_HZ));
    }
    reset();
}

void Vrc7::reset() {
    custom_.fill(0);
    channels_.fill(Channel());
    for (Channel& c : channels_) {
        c.op[0].attenuation = c.op[1].attenuation = ENVELOPE_DB;
        configure(c);
    }
    select_ = 0;
    last_write_ = -1000;
    last_was_data_ = false;
    dropped_ = 0;
    next_sample_ = 0;
    tremolo_phase_ = vibrato_phase_ = 0;
    out_.clear();
}

const uint8_t* Vrc7::patch(const Channel& c) const {
    return c.instrument == 0 ? custom_.data() : ROM_PATCHES[c.instrument - 1];
}

int Vrc7::keyScaleRate(const Channel& c, const uint8_t* p, int op) const {
    return (p[op] & 0x10) != 0 ? (c.block << 1 | c.fnum >> 8) : c.block >> 1;
}

// The envelope's step per sample at 4-bit rate `r` (0 stops it), raised by
// the key-scale rate.
double Vrc7::rate(const Channel& c, const uint8_t* p, int op, int r) const {
    if (r == 0) {
        return 0.0;
    }
    return decay_[std::min(63, 4 * r + keyScaleRate(c, p, op))];
}

// Works out the settings of both operators from the channel's instrument,
// pitch, volume and sustain bit.
void Vrc7::configure(Channel& c) {
    const uint8_t* p = patch(c);
    for (int k = 0; k < 2; ++k) {
        Settings& set = c.op[k].set;
        const int ar = p[4 + k] >> 4;
        set.attack = ar == 0 ? 1.0 : attack_[std::min(63, 4 * ar + keyScaleRate(c, p, k))];
        set.decay = rate(c, p, k, p[4 + k] & 15);
        set.sustain_level = (p[6 + k] >> 4) * SUSTAIN_DB;
        const bool sustained = (p[k] & 0x20) != 0;
        // A percussive tone goes on falling at its release rate while held.
        set.sustain_fall = sustained ? 0.0 : rate(c, p, k, p[6 + k] & 15);
        const int release = c.sustain   ? SUSTAIN_RELEASE
                            : sustained ? p[6 + k] & 15
                                        : PERCUSSIVE_RELEASE;
        set.release = rate(c, p, k, release);
        set.attenuation = KEY_SCALE_DB[p[2 + k] >> 6] * std::max(0.0, c.octave) +
                          (k == 0 ? (p[2] & 0x3F) * TOTAL_LEVEL_DB : c.volume * VOLUME_DB);
        set.multiplier_x2 = MULTIPLIER_X2[p[k] & 15];
        set.tremolo = (p[k] & 0x80) != 0;
        set.vibrato = (p[k] & 0x40) != 0;
        set.rectified = (p[3] & (k == 0 ? 0x08 : 0x10)) != 0;
    }
    const int fb = p[3] & 7;
    c.feedback = fb == 0 ? 0.0 : FEEDBACK_CYCLES * static_cast<double>(1 << (fb - 1)) / 2;
}

void Vrc7::envelope(Operator& o) {
    switch (o.stage) {
    case Stage::ATTACK:
        o.attenuation *= o.set.attack;
        if (o.attenuation < 0.1875) {
            o.attenuation = 0;
            o.stage = Stage::DECAY;
        }
        return;
    case Stage::DECAY:
        o.attenuation += o.set.decay;
        if (o.attenuation >= o.set.sustain_level) {
            o.stage = Stage::SUSTAIN;
        }
        break;
    case Stage::SUSTAIN:
        o.attenuation += o.set.sustain_fall;
        break;
    case Stage::RELEASE:
        o.attenuation += o.set.release;
        break;
    case Stage::OFF:
        return;
    }
    if (o.attenuation >= ENVELOPE_DB) {
        o.attenuation = ENVELOPE_DB;
        if (o.stage == Stage::RELEASE || (o.stage == Stage::SUSTAIN && o.set.sustain_fall > 0)) {
            o.stage = Stage::OFF;
        }
    }
}

void Vrc7::keyOn(Channel& c) {
    for (Operator& o : c.op) {
        o.stage = Stage::ATTACK;
        o.phase = 0;
    }
}

// The carrier releases; the modulator of a sustained tone keeps sounding.
void Vrc7::keyOff(Channel& c) {
    const uint8_t* p = patch(c);
    c.op[1].stage = c.op[1].stage == Stage::OFF ? Stage::OFF : Stage::RELEASE;
    if ((p[0] & 0x20) == 0 && c.op[0].stage != Stage::OFF) {
        c.op[0].stage = Stage::RELEASE;
    }
}

// One operator's output this sample, its phase shifted by `shift` cycles.
double Vrc7::operatorOutput(Operator& o, const Channel& c, double shift, double tremolo_db,
                            double vibrato) {
    envelope(o);
    const double att = o.attenuation + o.set.attenuation + (o.set.tremolo ? tremolo_db : 0.0);
    const uint32_t phase =
        o.phase + static_cast<uint32_t>(static_cast<int64_t>(shift * 4294967296.0));
    const uint32_t index = phase >> (32 - SINE_BITS);
    const uint64_t step = c.step * static_cast<uint64_t>(o.set.multiplier_x2);
    // The phase wraps at 2^32: the step is cut to 32 bits through a 64-bit integer.
    o.phase +=
        o.set.vibrato
            ? static_cast<uint32_t>(static_cast<uint64_t>(static_cast<double>(step) * vibrato))
            : static_cast<uint32_t>(step);
    // A rectified wave keeps only the positive half of the sine.
    if (o.set.rectified && index >= SINE_SIZE / 2) {
        return 0.0;
    }
    const auto level = static_cast<size_t>(std::min(att, SILENT_DB) * AMPLITUDE_STEPS_PER_DB);
    return sine_[index] * amplitude_[level];
}

double Vrc7::channelOutput(Channel& c, double tremolo_db, double vibrato) {
    const double fb = (c.history[0] + c.history[1]) * c.feedback;
    const double m = operatorOutput(c.op[0], c, fb, tremolo_db, vibrato);
    c.history[1] = c.history[0];
    c.history[0] = m;
    return operatorOutput(c.op[1], c, m * MODULATION_CYCLES, tremolo_db, vibrato);
}

double Vrc7::sample() {
    const double tremolo_db = TREMOLO_DB * triangle(tremolo_phase_);
    // 2^(cents / 1200), to first order: within 0.05 cent over +-14 cents.
    const double vibrato =
        1.0 + std::numbers::ln2 * VIBRATO_CENTS / 1200.0 * (2 * triangle(vibrato_phase_) - 1);
    tremolo_phase_ += TREMOLO_HZ / SAMPLE_HZ;
    tremolo_phase_ -= std::floor(tremolo_phase_);
    vibrato_phase_ += VIBRATO_HZ / SAMPLE_HZ;
    vibrato_phase_ -= std::floor(vibrato_phase_);
    double sum = 0;
    for (Channel& c : channels_) {
        if (c.op[1].stage != Stage::OFF) {
            sum += channelOutput(c, tremolo_db, vibrato);
        }
    }
    return sum;
}

void Vrc7::run(int64_t until) {
    while (next_sample_ < until) {
        out_.set(next_sample_, static_cast<float>(sample() * gain_));
        next_sample_ += SAMPLE_CYCLES;
    }
}

void Vrc7::setRegister(int reg, uint8_t value) {
    if (reg < 8) {
        custom_[reg] = value;
        for (Channel& c : channels_) {
            configure(c);
        }
        return;
    }
    const int n = reg & 15;
    if (n > 5 || reg < 0x10 || reg > 0x35) {
        return;
    }
    Channel& c = channels_[n];
    switch (reg >> 4) {
    case 1:
        c.fnum = (c.fnum & 0x100) | value;
        break;
    case 2: {
        const bool key = (value & 0x10) != 0;
        c.sustain = (value & 0x20) != 0;
        c.block = (value >> 1) & 7;
        c.fnum = (c.fnum & 0xFF) | (value & 1) << 8;
        if (key && !c.key) {
            keyOn(c);
        } else if (!key && c.key) {
            keyOff(c);
        }
        c.key = key;
        break;
    }
    default:
        c.instrument = value >> 4;
        c.volume = value & 15;
        break;
    }
    c.octave = c.fnum > 0 ? c.block + std::log2(c.fnum / 512.0) : 0.0;
    // F = 49,716 Hz x fnum / 2^(19 - block): fnum x 2^block / 2^19 cycles a
    // sample, halved for the multiplier's code 0.
    c.step = static_cast<uint64_t>(c.fnum) << (c.block + 32 - 19 - 1);
    configure(c);
}

void Vrc7::write(int64_t now, uint16_t address, uint8_t value) {
    if (address != 0x9010 && address != 0x9030) {
        return;
    }
    if (now - last_write_ < (last_was_data_ ? 42 : 6)) {
        ++dropped_;
        return;
    }
    last_write_ = now;
    last_was_data_ = address == 0x9030;
    if (address == 0x9010) {
        select_ = value;
    } else {
        setRegister(select_, value);
    }
}

} // namespace velmoc
