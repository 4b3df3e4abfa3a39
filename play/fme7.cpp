/*
 * Produces the summed level of three square tones gated by a shared noise and shaped by volume or
 * a shared envelope. Each generator keeps the cycle of its next change, and run() jumps from one
 * such event to the next instead of ticking at a fixed rate. Generators that can't be heard are
 * caught up at the end without output. write() acts on the timers as they stand, so run() must
 * have reached the write's cycle first.
 */
#include "play/fme7.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmoc {
namespace {

// The tone's output toggles every 16 x P CPU cycles; the noise takes a new
// bit every 32 x P; the envelope takes a step every 16 x P (P = 0 as 1).
constexpr int64_t TONE_CYCLES = 16, NOISE_CYCLES = 32, ENVELOPE_CYCLES = 16;
// The envelope's 32 steps are 1.5 dB apart; volume V (3 dB steps) is step 2V + 1.
constexpr double ENVELOPE_STEP_DB = 1.5;

} // namespace

Fme7::Fme7(BandLimitedBuffer& buffer, double gain) : out_(buffer), gain_(gain) {
    // Step 31 is 1.0 and step 29 about 0.71; entry 0 stays 0, which the formula would not give.
    for (int e = 1; e < 32; ++e) {
        amplitude_[e] = static_cast<float>(std::pow(10.0, (e - 31) * ENVELOPE_STEP_DB / 20.0));
    }
    reset();
}

void Fme7::reset() {
    regs_.fill(0);
    select_ = 0;
    writable_ = true;
    tone_.fill(Tone());
    // The shift register must not start at 0, since its feedback would then keep it there.
    lfsr_ = 1;
    noise_next_ = 0;
    env_step_ = 0;
    env_attack_ = env_invert_ = false;
    env_holding_ = true;
    env_hold_level_ = 0;
    env_next_ = 0;
    out_.clear();
}

int64_t Fme7::tonePeriod(int channel) const {
    // The 12-bit period counts half waves: $1A4 (420) toggles every 6720 cycles, so a full wave
    // takes 13440.
    const int p = regs_[2 * channel] | (regs_[2 * channel + 1] & 0x0F) << 8;
    return TONE_CYCLES * std::max(p, 1);
}

int64_t Fme7::noisePeriod() const {
    return NOISE_CYCLES * std::max(regs_[6] & 0x1F, 1);
}

int64_t Fme7::envelopePeriod() const {
    return ENVELOPE_CYCLES * std::max(regs_[11] | regs_[12] << 8, 1);
}

int Fme7::envelopeLevel() const {
    if (env_holding_) {
        return env_hold_level_;
    }
    // Rising when exactly one of the two flags is set, so flipping the invert flag turns the ramp
    // round.
    return env_attack_ != env_invert_ ? env_step_ : 31 - env_step_;
}

bool Fme7::toneAudible(int channel) const {
    // The mask keeps the envelope bit, so a channel under the envelope counts even while the
    // envelope is at 0.
    return (regs_[7] & (1 << channel)) == 0 && (regs_[8 + channel] & 0x1F) != 0;
}

bool Fme7::noiseAudible() const {
    for (int c = 0; c < 3; ++c) {
        if ((regs_[7] & (8 << c)) == 0 && (regs_[8 + c] & 0x1F) != 0) {
            return true;
        }
    }
    return false;
}

float Fme7::level() const {
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
        // A set mixer bit holds that source high, so a channel with both sources off gives a
        // steady level at its volume.
        const bool tone = tone_[c].high || (regs_[7] & (1 << c)) != 0;
        const bool noise = (lfsr_ & 1) != 0 || (regs_[7] & (8 << c)) != 0;
        if (tone && noise) {
            const int v = regs_[8 + c];
            const int e = (v & 0x10) != 0 ? envelopeLevel() : (v & 15) == 0 ? 0 : 2 * (v & 15) + 1;
            sum += amplitude_[e];
        }
    }
    return static_cast<float>(sum * gain_);
}

void Fme7::clockNoise() {
    // A 17-bit register: bits 0 and 3 are combined and fed in at bit 16.
    const uint32_t bit = (lfsr_ ^ (lfsr_ >> 3)) & 1;
    lfsr_ = (lfsr_ >> 1) | (bit << 16);
    noise_next_ += noisePeriod();
}

// One step of the ramp; at its end the shape's continue, hold and alternate
// bits decide what follows.
void Fme7::clockEnvelope() {
    env_next_ += envelopePeriod();
    if (++env_step_ < 32) {
        return;
    }
    const int shape = regs_[13];
    const bool cont = (shape & 8) != 0, alternate = (shape & 2) != 0, hold = (shape & 1) != 0;
    const int end = env_attack_ != env_invert_ ? 31 : 0;
    if (!cont || hold) {
        env_holding_ = true;
        // Shape 13 rises and stays at 31, shape 15 rises and drops to 0, and shape 11 falls and
        // jumps to 31. Shapes 0 to 7 end at 0 whichever way they ran.
        env_hold_level_ = !cont ? 0 : alternate ? 31 - end : end;
    } else {
        env_step_ = 0;
        env_invert_ = env_invert_ != alternate;
    }
}

void Fme7::run(int64_t until) {
    constexpr int64_t NEVER = std::numeric_limits<int64_t>::max();
    // Worked out once, as registers can't change during a run.
    const bool tones[3] = {toneAudible(0), toneAudible(1), toneAudible(2)};
    const bool noise = noiseAudible();
    for (;;) {
        int64_t t = env_holding_ ? NEVER : env_next_;
        for (int c = 0; c < 3; ++c) {
            t = tones[c] ? std::min(t, tone_[c].next) : t;
        }
        t = noise ? std::min(t, noise_next_) : t;
        if (t >= until) {
            break;
        }
        // Everything due at the same cycle is moved before the one output, so no half-updated
        // level gets out.
        for (int c = 0; c < 3; ++c) {
            if (tones[c] && tone_[c].next == t) {
                tone_[c].high = !tone_[c].high;
                tone_[c].next += tonePeriod(c);
            }
        }
        if (noise && noise_next_ == t) {
            clockNoise();
        }
        if (!env_holding_ && env_next_ == t) {
            clockEnvelope();
        }
        out_.set(t, level());
    }
    // Timers nobody hears run on without output.
    for (int c = 0; c < 3; ++c) {
        if (!tones[c] && tone_[c].next < until) {
            const int64_t p = tonePeriod(c);
            // Counts the toggles before `until`, rounding up: with next 100, period 64 and until
            // 250 there are three (100, 164, 228). An odd count flips the output, and next becomes
            // 292.
            const int64_t n = (until - tone_[c].next + p - 1) / p;
            tone_[c].high = tone_[c].high != ((n & 1) != 0);
            tone_[c].next += n * p;
        }
    }
    while (!noise && noise_next_ < until) {
        clockNoise();
    }
    if (env_holding_) {
        env_next_ = std::max(env_next_, until);
    }
}

void Fme7::setRegister(int64_t now, int reg, uint8_t value) {
    regs_[reg] = value;
    if (reg < 6) {
        // A shorter period ends the count at once if it has passed it.
        Tone& tone = tone_[reg / 2];
        // A longer period leaves the current count's end as it was and applies from the following
        // one.
        tone.next = std::min(tone.next, now + tonePeriod(reg / 2));
    } else if (reg == 6) {
        noise_next_ = std::min(noise_next_, now + noisePeriod());
    } else if (reg == 11 || reg == 12) {
        env_next_ = std::min(env_next_, now + envelopePeriod());
    } else if (reg == 13) {
        // Any write here restarts the ramp, even with the same shape, and this is what ends a
        // hold.
        env_step_ = 0;
        env_attack_ = (value & 4) != 0;
        env_invert_ = false;
        env_holding_ = false;
        env_next_ = now + envelopePeriod();
    }
}

void Fme7::write(int64_t now, uint16_t address, uint8_t value) {
    if (address == 0xC000) {
        select_ = value & 0x0F;
        // A select with a nonzero high nibble blocks data writes until a select with a zero one.
        writable_ = (value & 0xF0) == 0;
    } else if (address == 0xE000 && writable_) {
        setRegister(now, select_, value);
        // Volume and mixer changes have no timer event, so the level is set at the write itself.
        out_.set(now, level());
    }
}

} // namespace velmoc
