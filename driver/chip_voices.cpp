/*
 * Adds one frame of sound, SAMPLES_PER_FRAME samples, from a single voice to a float buffer.
 * renderFrame picks the generator by the voice's kind: sample playback, noise and FM have loops of
 * their own, and the tone kinds left share one phase loop. VoiceFrame carries the settings of this
 * frame, while Voice keeps phases, clocks, shift register and envelope between calls, so a wave
 * continues without a break at a frame border. The output is added to what the buffer holds, which
 * lets several voices be mixed by calling it once for each.
 */
#include "driver/chip_voices.h"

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

// Playback restarts at the first bit, but sample_clock keeps its fraction.
void startSample(Voice& v, const VoiceFrame& f) {
    v.sample = f.dpcm;
    v.sample_bit = 0;
    v.sample_loop = f.dpcm_loop;
    v.sample_rate_index = f.dpcm_rate & 15;
    // A delta outside 0 to 127 leaves the level where earlier playback left it.
    if (f.dpcm_delta >= 0 && f.dpcm_delta <= DPCM_LEVEL_MAX) {
        v.dpcm_level = f.dpcm_delta;
    }
}

void renderSample(Voice& v, double gain, float* out) {
    const double bits_per_sample =
        CPU_CLOCK / DPCM_PERIODS[v.sample_rate_index] / static_cast<double>(SAMPLE_RATE);
    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
        if (v.sample != nullptr) {
            v.sample_clock += bits_per_sample;
            // One output sample may use several bits or none. The pointer is tested again because
            // the sample can end inside this loop.
            while (v.sample_clock >= 1.0 && v.sample != nullptr) {
                v.sample_clock -= 1.0;
                const size_t byte = v.sample_bit / 8;
                if (byte >= v.sample->size()) {
                    // Going back to the start uses up one clock tick without reading a bit. An
                    // empty sample is dropped even when looped, as it has no bit to return to.
                    if (v.sample_loop && !v.sample->empty()) {
                        v.sample_bit = 0;
                        continue;
                    }
                    v.sample = nullptr;
                    break;
                }
                // Bits are taken lowest first, in the same order as in decodeDpcm.
                v.dpcm_level =
                    dpcmStep(v.dpcm_level, ((*v.sample)[byte] >> (v.sample_bit % 8)) & 1);
                ++v.sample_bit;
            }
        }
        // The level is held and still output after the sample ends; dropping to 0 would click.
        out[i] += static_cast<float>(gain * v.dpcm_level / DPCM_LEVEL_MAX);
    }
}

void renderNoise(Voice& v, const VoiceFrame& f, double gain, float* out) {
    const double steps = CPU_CLOCK / NOISE_PERIODS[f.noise_period & 15] / SAMPLE_RATE;
    const int tap = f.short_noise ? 6 : 1;
    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
        v.noise_clock += steps;
        while (v.noise_clock >= 1.0) {
            v.noise_clock -= 1.0;
            // The register must not be 0, since it would then stay 0 and give a constant output.
            // From any other value, tap 1 repeats after 32767 steps, and tap 6 after 93 or 31.
            const unsigned bit = (v.lfsr ^ (v.lfsr >> tap)) & 1u;
            v.lfsr = (v.lfsr >> 1) | (bit << 14);
        }
        out[i] += static_cast<float>(gain * f.level * ((v.lfsr & 1u) != 0 ? -1.0 : 1.0));
    }
}

// Attenuation of 0.75 dB per step of a 6-bit level.
double fmLevel(int total_level) {
    // Level 8 is 6 dB down, a factor of about 0.5; level 63 is 47.25 dB down, about 0.004.
    return std::pow(10.0, -0.75 * total_level / 20.0);
}

// Without a patch this is a plain sine. With one, a modulator sine shifts the phase of a carrier
// sine. `step` is the note's cycles per output sample, before the operators' multiples.
void renderFm(Voice& v, const VoiceFrame& f, double gain, float* out, double step) {
    if (f.patch == nullptr) {
        for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
            out[i] += static_cast<float>(gain * f.level * std::sin(2.0 * PI * v.phase));
            v.phase += step;
            v.phase -= std::floor(v.phase);
        }
        return;
    }
    const FmPatch& p = *f.patch;
    const double mod_mult = FM_MULTIPLES[p[0] & 15];
    const double car_mult = FM_MULTIPLES[p[1] & 15];
    const double mod_depth = 4.0 * fmLevel(p[2] & 0x3f);
    const int fb = p[3] & 7;
    // Setting 1 gives 2π/128 and setting 7 gives π radians. 0 needs its own case, because the
    // formula would still give a little feedback.
    const double fb_depth = fb == 0 ? 0.0 : std::ldexp(1.0, fb - 8) * 2.0 * PI;
    // The carrier's attack: a rise over about 1 / (rate + 1) of 40 ms.
    const int car_attack = (p[5] >> 4) & 15;
    // Rate 15 rises from 0 to 1 in 40 ms, rate 1 in 600 ms. Rate 0 has no rise, so the envelope is
    // set to full below instead of staying at 0.
    const double attack_step = car_attack == 0 ? 0.0 : car_attack / (0.04 * SAMPLE_RATE * 15);
    if (attack_step == 0.0) {
        v.fm_envelope = 1.0;
    }
    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
        if (attack_step > 0.0) {
            v.fm_envelope = std::min(1.0, v.fm_envelope + attack_step);
        }
        const double m =
            std::sin(2.0 * PI * v.mod_phase + fb_depth * (v.feedback[0] + v.feedback[1]) / 2.0);
        v.feedback[1] = v.feedback[0];
        v.feedback[0] = m;
        const double c = std::sin(2.0 * PI * v.phase + mod_depth * m);
        out[i] += static_cast<float>(gain * f.level * v.fm_envelope * c);
        v.phase += step * car_mult;
        // A multiple of 15 can move the phase several cycles per sample, so subtracting 1 once
        // would not be enough.
        v.phase -= std::floor(v.phase);
        v.mod_phase += step * mod_mult;
        v.mod_phase -= std::floor(v.mod_phase);
    }
}

} // namespace

// A step that would leave 0 to 127 is not taken at all: 125 goes up to 127, but 126 stays 126.
int dpcmStep(int level, int bit) {
    if (bit != 0) {
        return level <= DPCM_LEVEL_MAX - 2 ? level + 2 : level;
    }
    return level >= 2 ? level - 2 : level;
}

// Each level is stored after its step, so delta_init itself is not in the result: 64 with the byte
// 0x01 gives 66, 64, 62 and so on down to 52.
std::vector<int> decodeDpcm(const std::vector<uint8_t>& bytes, int delta_init) {
    std::vector<int> levels;
    levels.reserve(bytes.size() * 8);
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
        // A new sample wins over a stop in the same frame. Later frames need no key-on for the
        // sample to play on.
        if (f.key_on && f.dpcm != nullptr) {
            startSample(v, f);
        } else if (f.dpcm_stop) {
            v.sample = nullptr;
        }
        renderSample(v, gain, out);
        return;
    }
    // This comes before the silent-frame return, so a key-on restarts the attack even if the frame
    // itself makes no sound.
    if (v.kind == VoiceKind::VRC7 && f.key_on) {
        v.fm_envelope = 0.0;
    }
    if (!f.on || v.kind == VoiceKind::NONE || f.freq <= 0.0) {
        return;
    }
    if (v.kind == VoiceKind::NOISE) {
        renderNoise(v, f, gain, out);
        return;
    }
    const double step = f.freq / SAMPLE_RATE;
    if (step >= 0.5) {
        return; // above what the output can carry
    }
    if (v.kind == VoiceKind::VRC7) {
        if (f.patch == nullptr) {
            // A patch that arrives later in the same note then sounds at full level instead of
            // starting an attack.
            v.fm_envelope = 1.0;
        }
        renderFm(v, f, gain, out, step);
        return;
    }
    // The triangle channel has no volume control, so its level is ignored.
    const double amp = gain * (v.kind == VoiceKind::TRIANGLE ? 1.0 : f.level);
    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
        double s = 0.0;
        switch (v.kind) {
        case VoiceKind::PULSE:
        case VoiceKind::MMC5_PULSE:
            s = square(v.phase, PULSE_DUTIES[f.duty & 3]);
            break;
        case VoiceKind::VRC6_PULSE:
            s = square(v.phase, ((f.duty & 7) + 1) / 16.0);
            break;
        case VoiceKind::FME7_SQUARE:
            s = square(v.phase, 0.5);
            break;
        case VoiceKind::TRIANGLE:
            s = v.phase < 0.5 ? 4.0 * v.phase - 1.0 : 3.0 - 4.0 * v.phase;
            break;
        case VoiceKind::VRC6_SAW:
            s = 2.0 * v.phase - 1.0;
            break;
        case VoiceKind::FDS:
        case VoiceKind::N106:
            if (f.wave != nullptr && !f.wave->empty()) {
                // With 64 entries, phase 0.5 reads entry 32. The modulo keeps the index inside the
                // wave.
                s = (*f.wave)[static_cast<size_t>(v.phase * f.wave->size()) % f.wave->size()];
            } else {
                s = square(v.phase, 0.5);
            }
            break;
        default:
            break;
        }
        out[i] += static_cast<float>(amp * s);
        v.phase += step;
        // One subtraction is enough, as step is below 0.5 here.
        if (v.phase >= 1.0) {
            v.phase -= 1.0;
        }
    }
}

} // namespace velmoc
