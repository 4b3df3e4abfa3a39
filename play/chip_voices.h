// The sound of each channel, approximated from what the chips are given: the
// 2A03 pulses, triangle, noise and delta-modulation samples, and the voices
// of the expansion chips. A voice turns one frame's settings into samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmoc {

constexpr int SAMPLE_RATE = 44100;
constexpr int FRAME_RATE = 60;
constexpr int SAMPLES_PER_FRAME = SAMPLE_RATE / FRAME_RATE; // 735
constexpr double CPU_CLOCK = 1789773.0;                     // the console's clock in Hz

enum class VoiceKind {
    NONE,        // a track with no channel of its own
    PULSE,       // 2A03 pulse: four duties
    TRIANGLE,    // 2A03 triangle: always at full level
    NOISE,       // 2A03 noise: long and short mode
    DPCM,        // 2A03 delta-modulation samples
    VRC6_PULSE,  // eight duties
    VRC6_SAW,    // sawtooth
    MMC5_PULSE,  // like the 2A03 pulse
    FME7_SQUARE, // square of even duty
    FDS,         // 64-step wavetable
    N106,        // 4-bit wavetable of its own length
    VRC7,        // two-operator FM
};

// The eight instrument bytes of a VRC7 tone.
using FmPatch = std::array<uint8_t, 8>;

// One frame's settings of a channel, as the driver model leaves them.
struct VoiceFrame {
    bool on = false;     // sounding at all
    bool key_on = false; // a note starts with this frame
    double freq = 0.0;   // Hz
    double level = 0.0;  // 0 to 1
    int duty = 2;        // the pulse's duty (0 to 3, VRC6 0 to 7)
    bool short_noise = false;
    int noise_period = 0;                       // the noise's period index 0 to 15
    const std::vector<double>* wave = nullptr;  // FDS and namco106: one cycle, -1 to 1
    const FmPatch* patch = nullptr;             // VRC7: null for a plain tone
    const std::vector<uint8_t>* dpcm = nullptr; // the sample to start with `key_on`
    int dpcm_rate = 15;                         // rate index 0 to 15
    bool dpcm_loop = false;
    int dpcm_delta = 0;     // initial delta value; 255 keeps the current one
    bool dpcm_stop = false; // a rest stops the sample
};

// The output level after one bit of a delta-modulation sample: a 1 raises
// the 7-bit counter by 2, a 0 lowers it by 2, neither passing its ends.
int dpcmStep(int level, int bit);
// The levels of a whole sample, one per bit, the lowest bit of a byte first.
std::vector<int> decodeDpcm(const std::vector<uint8_t>& bytes, int delta_init);

// A channel's state from one sample to the next.
struct Voice {
    VoiceKind kind = VoiceKind::NONE;
    double phase = 0.0; // 0 to 1 within a cycle
    // noise
    unsigned lfsr = 1;
    double noise_clock = 0.0;
    // samples
    const std::vector<uint8_t>* sample = nullptr;
    std::size_t sample_bit = 0;
    double sample_clock = 0.0;
    int dpcm_level = 0;
    bool sample_loop = false;
    int sample_rate_index = 15;
    // FM
    double mod_phase = 0.0;
    double feedback[2] = {0.0, 0.0};
    double fm_envelope = 0.0;
};

// Adds one frame of `voice` (SAMPLES_PER_FRAME samples, each at most 1 in
// size times `gain`) to `out`.
void renderFrame(Voice& voice, const VoiceFrame& frame, double gain, float* out);

} // namespace velmoc
