/*
 * Renders one frame of a channel, 735 samples at 44100 Hz, adding to the buffer so that several
 * voices can be mixed in it. renderFrame() chooses the path: delta samples first, because they run
 * on without a sounding note, then the tests for silence, then noise, FM or a plain wave through
 * addWave(). Phases, clocks, the shift register, the delta level and the FM envelope carry over in
 * Voice, so each channel needs its own Voice and its frames must be rendered in order.
 */
#include "play/chip_voices.h"

#include <algorithm>
#include <cmath>

namespace velmoc {

namespace {

constexpr double PI = 3.14159265358979323846;

// CPU cycles between noise steps, by period index.
constexpr int NOISE_PERIODS[16] = {4,   8,   16,  32,  64,  96,   128,  160,
                                   202, 254, 380, 508, 762, 1016, 2034, 4068};
// CPU cycles per sample bit, by rate index.
constexpr int DPCM_PERIODS[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                                  190, 160, 142, 128, 106, 84,  72,  54};
constexpr double PULSE_DUTIES[4] = {0.125, 0.25, 0.5, 0.75};
// Frequency multiples of the FM operators, by their 4-bit setting.
constexpr double FM_MULTIPLES[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
constexpr int DPCM_LEVEL_MAX = 127;

double square(double phase, double duty) {
    return phase < duty ? 1.0 : -1.0;
}

// sin(2 pi x) within a thousandth: a parabola through the half cycles,
// refined once; far cheaper than the library's sine.
double sine(double x) {
    // The cast truncates toward zero, so -1.25 becomes -0.25 here and the next line lifts it to
    // 0.75.
    x -= static_cast<double>(static_cast<long>(x)); // no library call on the hot path
    x = x < 0.0 ? x + 1.0 : x;
    const double u = 2.0 * x - 1.0; // sin(2 pi x) = -sin(pi u)
    // For x = 1/12, u is -5/6 and y is -0.556; the refinement then gives 0.5, the sine of 30
    // degrees.
    const double y = 4.0 * u * (1.0 - std::fabs(u));
    return -(0.225 * (y * std::fabs(y) - y) + y);
}

// Adds one frame of a periodic wave: `shape` gives the wave at a phase.
template <typename Shape> void addWave(Voice& v, double step, double amp, float* out, Shape shape) {
    double phase = v.phase;
    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
        out[i] += static_cast<float>(amp * shape(phase));
        phase += step;
        // One subtraction is enough because renderFrame() turns away steps of 0.5 and more; the
        // shapes rely on a phase from 0 up to but not including 1.
        if (phase >= 1.0) {
            phase -= 1.0;
        }
    }
    v.phase = phase;
}

void startSample(Voice& v, const VoiceFrame& f) {
    // Only the pointer is kept, so the bytes must stay alive until the sample ends or is replaced.
    v.sample = f.dpcm;
    v.sample_bit = 0;
    v.sample_loop = f.dpcm_loop;
    v.sample_rate_index = f.dpcm_rate & 15;
    // A delta outside 0 to 127, such as 255, leaves the counter where the last sample put it.
    if (f.dpcm_delta >= 0 && f.dpcm_delta <= DPCM_LEVEL_MAX) {
        v.dpcm_level = f.dpcm_delta;
    }
}

void renderSample(Voice& v, double gain, float* out) {
    // Between 0.095 bits (rate 0) and 0.75 bits (rate 15) fall in one output sample; sample_clock
    // carries the fraction over to the next sample and frame.
    const double bits_per_sample =
        CPU_CLOCK / DPCM_PERIODS[v.sample_rate_index] / static_cast<double>(SAMPLE_RATE);
    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
        if (v.sample != nullptr) {
            v.sample_clock += bits_per_sample;
            while (v.sample_clock >= 1.0 && v.sample != nullptr) {
                v.sample_clock -= 1.0;
                const size_t byte = v.sample_bit / 8;
                if (byte >= v.sample->size()) {
                    if (v.sample_loop && !v.sample->empty()) {
                        v.sample_bit = 0;
                        continue;
                    }
                    v.sample = nullptr;
                    break;
                }
                v.dpcm_level =
                    dpcmStep(v.dpcm_level, ((*v.sample)[byte] >> (v.sample_bit % 8)) & 1);
                ++v.sample_bit;
            }
        }
        // The level is added even with no sample playing: the counter holds its last value, and
        // dropping to 0 at the end of a sample would click.
        out[i] += static_cast<float>(gain * v.dpcm_level / DPCM_LEVEL_MAX);
    }
}

void renderNoise(Voice& v, const VoiceFrame& f, double gain, float* out) {
    // Period index 0 gives about 10.1 register steps per output sample, index 15 about 0.01.
    const double steps = CPU_CLOCK / NOISE_PERIODS[f.noise_period & 15] / SAMPLE_RATE;
    // Feeding back bit 6 instead of bit 1 makes the sequence repeat far sooner, which is heard as
    // a metallic tone.
    const int tap = f.short_noise ? 6 : 1;
    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
        v.noise_clock += steps;
        while (v.noise_clock >= 1.0) {
            v.noise_clock -= 1.0;
            const unsigned bit = (v.lfsr ^ (v.lfsr >> tap)) & 1u;
            // The feedback enters at bit 14 of a 15-bit register. A register of 0 would stay 0 for
            // good, so it must start nonzero; Voice seeds it with 1.
            v.lfsr = (v.lfsr >> 1) | (bit << 14);
        }
        out[i] += static_cast<float>(gain * f.level * ((v.lfsr & 1u) != 0 ? -1.0 : 1.0));
    }
}

// Attenuation of 0.75 dB per step of a 6-bit level.
double fmLevel(int total_level) {
    // Level 0 gives a factor of 1, level 8 is 6 dB down and gives about 0.5.
    return std::pow(10.0, -0.75 * total_level / 20.0);
}

void renderFm(Voice& v, const VoiceFrame& f, double gain, float* out, double step) {
    // Without a patch the tone is a plain sine on the carrier's phase, with no envelope.
    if (f.patch == nullptr) {
        for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
            out[i] += static_cast<float>(gain * f.level * sine(v.phase));
            v.phase += step;
            v.phase -= std::floor(v.phase);
        }
        return;
    }
    const FmPatch& p = *f.patch;
    const double mod_mult = FM_MULTIPLES[p[0] & 15];
    const double car_mult = FM_MULTIPLES[p[1] & 15];
    // An unattenuated modulator swings the carrier's phase by 4 radians, or 0.64 cycles.
    const double mod_depth = 4.0 / (2.0 * PI) * fmLevel(p[2] & 0x3f); // in cycles
    const int fb = p[3] & 7;
    // Setting 7 gives half a cycle, and each setting below it half as much; 0 means no feedback
    // rather than the smallest depth.
    const double fb_depth = fb == 0 ? 0.0 : std::ldexp(1.0, fb - 8); // in cycles
    // The carrier's attack: a rise over about 1 / (rate + 1) of 40 ms.
    const int car_attack = (p[5] >> 4) & 15;
    // Attack 15 rises to full in 1764 samples, or 40 ms; attack 1 takes fifteen times as long, and
    // attack 0 starts at full level.
    const double attack_step = car_attack == 0 ? 0.0 : car_attack / (0.04 * SAMPLE_RATE * 15);
    if (attack_step == 0.0) {
        v.fm_envelope = 1.0;
    }
    // The operators run at half the output rate, each value held for two
    // samples: FM is the costliest voice, and a preview needs no more.
    const double amp = gain * f.level;
    const double car_step = 2.0 * step * car_mult;
    const double mod_step = 2.0 * step * mod_mult;
    const double fb_half = fb_depth / 2.0;
    double car = v.phase;
    double mod = v.mod_phase;
    double fb0 = v.feedback[0];
    double fb1 = v.feedback[1];
    double env = v.fm_envelope;
    for (int i = 0; i < SAMPLES_PER_FRAME; i += 2) {
        env = std::min(1.0, env + 2.0 * attack_step);
        // The mean of the modulator's last two outputs is fed back, which damps the flutter that a
        // single one can cause at high settings.
        const double m = sine(mod + fb_half * (fb0 + fb1));
        fb1 = fb0;
        fb0 = m;
        const float value = static_cast<float>(amp * env * sine(car + mod_depth * m));
        out[i] += value;
        // The frame has an odd number of samples, so the second half of the last pair would land
        // past the end of the buffer.
        if (i + 1 < SAMPLES_PER_FRAME) {
            out[i + 1] += value;
        }
        car += car_step;
        // High multiples can step by more than one cycle. sine() uses only the fraction, and the
        // floor after the loop brings the stored phase back into 0 to 1.
        car = car >= 1.0 ? car - 1.0 : car;
        mod += mod_step;
        mod = mod >= 1.0 ? mod - 1.0 : mod;
    }
    // 735 samples are 368 pairs: the last pair ran half a step too far.
    car -= step * car_mult;
    mod -= step * mod_mult;
    v.phase = car - std::floor(car);
    v.mod_phase = mod - std::floor(mod);
    v.feedback[0] = fb0;
    v.feedback[1] = fb1;
    v.fm_envelope = env;
}

} // namespace

int dpcmStep(int level, int bit) {
    // A step that would pass an end is dropped whole, not clipped: 126 stays 126 on a 1, and 1
    // stays 1 on a 0.
    if (bit != 0) {
        return level <= DPCM_LEVEL_MAX - 2 ? level + 2 : level;
    }
    return level >= 2 ? level - 2 : level;
}

std::vector<int> decodeDpcm(const std::vector<uint8_t>& bytes, int delta_init) {
    std::vector<int> levels;
    levels.reserve(bytes.size() * 8);
    // From level 64, the byte 0x01 gives 66, 64, 62 and so on down to 52. The start level is used
    // as given, so it should lie in 0 to 127.
    int level = delta_init;
    for (uint8_t b : bytes) {
        for (int k = 0; k < 8; ++k) {
            level = dpcmStep(level, (b >> k) & 1);
            levels.push_back(level);
        }
    }
    return levels;
}

void renderFrame(Voice& v, const VoiceFrame& f, double gain, float* out) {
    if (v.kind == VoiceKind::DPCM) {
        // A new sample wins over a stop in the same frame.
        if (f.key_on && f.dpcm != nullptr) {
            startSample(v, f);
        } else if (f.dpcm_stop) {
            v.sample = nullptr;
        }
        renderSample(v, gain, out);
        return;
    }
    // The attack restarts here, before the tests for silence, so a key on counts even in a frame
    // that is not heard.
    if (v.kind == VoiceKind::VRC7 && f.key_on) {
        v.fm_envelope = 0.0;
    }
    // A silent frame leaves the phase alone, so the wave resumes where it stopped. Noise needs a
    // positive freq here too, although its pitch comes from the period index.
    if (!f.on || v.kind == VoiceKind::NONE || f.freq <= 0.0) {
        return;
    }
    if (v.kind == VoiceKind::NOISE) {
        renderNoise(v, f, gain, out);
        return;
    }
    const double step = f.freq / SAMPLE_RATE;
    // From 22050 Hz up, half the output rate, a tone would fold back to a false lower pitch.
    if (step >= 0.5) {
        return; // above what the output can carry
    }
    if (v.kind == VoiceKind::VRC7) {
        if (f.patch == nullptr) {
            // A patch that takes over without a new key on then starts at full level instead of
            // repeating its attack.
            v.fm_envelope = 1.0;
        }
        renderFm(v, f, gain, out, step);
        return;
    }
    const double amp = gain * (v.kind == VoiceKind::TRIANGLE ? 1.0 : f.level);
    switch (v.kind) {
    case VoiceKind::PULSE:
    case VoiceKind::MMC5_PULSE: {
        const double duty = PULSE_DUTIES[f.duty & 3];
        addWave(v, step, amp, out, [duty](double ph) { return square(ph, duty); });
        break;
    }
    case VoiceKind::VRC6_PULSE: {
        // Setting 0 is high for 1/16 of the cycle and setting 7 for half of it.
        const double duty = ((f.duty & 7) + 1) / 16.0;
        addWave(v, step, amp, out, [duty](double ph) { return square(ph, duty); });
        break;
    }
    case VoiceKind::FME7_SQUARE:
        addWave(v, step, amp, out, [](double ph) { return square(ph, 0.5); });
        break;
    case VoiceKind::TRIANGLE:
        addWave(v, step, amp, out,
                [](double ph) { return ph < 0.5 ? 4.0 * ph - 1.0 : 3.0 - 4.0 * ph; });
        break;
    case VoiceKind::VRC6_SAW:
        addWave(v, step, amp, out, [](double ph) { return 2.0 * ph - 1.0; });
        break;
    case VoiceKind::FDS:
    case VoiceKind::N106:
        if (f.wave != nullptr && !f.wave->empty()) {
            const std::vector<double>& w = *f.wave;
            const double n = static_cast<double>(w.size());
            addWave(v, step, amp, out, [&w, n](double ph) {
                // With 64 entries, phase 0.5 reads entry 32. The product can round up to n for a
                // phase just below 1, hence the limit to the last entry.
                const size_t k = static_cast<size_t>(ph * n);
                return w[k < w.size() ? k : w.size() - 1];
            });
        } else {
            addWave(v, step, amp, out, [](double ph) { return square(ph, 0.5); });
        }
        break;
    default:
        break;
    }
}

} // namespace velmoc
