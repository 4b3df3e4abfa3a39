// The levels of the chips against each other: the 2A03's nonlinear mixer and
// every chip's gain in one table, in units of the 2A03 mixer's output (0 to
// about 1), then the one overall gain to full scale.
#pragma once

namespace velmoc {

// The 2A03 pulse group: pulse1 + pulse2 (0 to 30) through the mixer's DAC,
// 95.88 / (8128 / sum + 100), written with one division.
inline double pulseMix(double sum) {
    return 95.88 * sum / (8128.0 + 100.0 * sum);
}

// The 2A03 triangle, noise and DMC group (0-15, 0-15, 0-127): 159.79 /
// (1 / x + 100) with x = triangle / 8227 + noise / 12241 + dmc / 22638.
inline double tndMix(double triangle, double noise, double dmc) {
    const double x = triangle * (1.0 / 8227.0) + noise * (1.0 / 12241.0) + dmc * (1.0 / 22638.0);
    return 159.79 * x / (1.0 + 100.0 * x);
}

// One 2A03 pulse at volume 15, the reference of the expansions' levels:
// pulseMix(15) = 0.149377.
constexpr double FULL_PULSE = 0.149377;

struct ChipGains {
    double apu;        // the 2A03 mixer's output
    double mmc5_pulse; // times pulseMix(m1 + m2)
    double mmc5_pcm;   // per step of the 8-bit PCM value
    double vrc6;       // per step of pulse1 + pulse2 + saw (0 to 61)
    double fds;        // per unit of wave (0-63) x gain (0-32) x master volume
    double n106;       // per unit of (sample - 8) x volume, averaged over the channels
    double vrc7;       // per unit of a carrier's sine (-1 to 1)
    double fme7;       // per unit of a channel's amplitude (0 to 1 at volume 15)
    double master;     // the sum's full scale (1 = 32767)
};

constexpr ChipGains CHIP_GAINS = {
    .apu = 1.0,
    // The MMC5's pulses are as loud as the 2A03's at the same volume, and
    // its output is inverted against the 2A03's.
    .mmc5_pulse = -1.0,
    // The PCM is as loud as the DMC for the same value (value 127 as DMC
    // 127, tndMix(0, 0, 127) = 0.574264), inverted.
    .mmc5_pcm = -0.574264 / 127.0,
    // One VRC6 step as one step of a full 2A03 pulse: a VRC6 pulse at 15 as
    // loud as a 2A03 pulse at 15.
    .vrc6 = FULL_PULSE / 15.0,
    // The full FDS wave (63 x 32 = 2016 units, master volume 100 %) swings
    // 2.4 times as far as a full 2A03 pulse.
    .fds = 2.4 * FULL_PULSE / 2016.0,
    // One namco106 channel alone at volume 15 with a wave from 0 to 15
    // (225 units peak to peak) 12 dB (x 3.98107) above a full 2A03 pulse:
    // the mildest cartridges' 11 to 13 dB.
    .n106 = 3.98107 * FULL_PULSE / 225.0,
    // Chosen: a VRC7 carrier at full level (its sine from -1 to 1) swings as
    // far as a full 2A03 pulse.
    .vrc7 = FULL_PULSE / 2.0,
    // Chosen: an FME7 tone at volume 15 (0 to 1) swings as far as a full
    // 2A03 pulse.
    .fme7 = FULL_PULSE,
    // The whole 2A03 range (1.0) spans 1.5 x full scale peak to peak, so a
    // busy 2A03 mix stays clear of the limit once the high-pass centres it.
    .master = 1.5,
};

} // namespace velmoc
