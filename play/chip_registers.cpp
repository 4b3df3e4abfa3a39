/*
 * Turns note codes into frequencies, frequencies into the chips' register values, and those values
 * back into frequencies. noteHz takes the semitones that noteSemitone gives; pitchValue,
 * withPitchOffset and pitchHz then work on any chip that a PitchRegister describes. The VRC7,
 * whose pitch is a block and an F-number, has a pair of its own. Nothing here keeps state.
 */
#include "play/chip_registers.h"

#include <algorithm>
#include <cmath>

#include "play/register_writes.h"

namespace velmoc {

namespace {

constexpr int NOTES_PER_OCTAVE = 12;
constexpr int CODES_PER_OCTAVE = 16;
constexpr int A4_SEMITONE = 2 * NOTES_PER_OCTAVE + 9;
constexpr double A4_HZ = 440.0;
constexpr int VRC7_BLOCK_TOP = 7;
constexpr int VRC7_BLOCK_BASE = 19;
constexpr double NAMCO_TICKS = 15.0 * 65536.0;

} // namespace

double noteHz(int semitone) {
    return A4_HZ * std::pow(2.0, (semitone - A4_SEMITONE) / static_cast<double>(NOTES_PER_OCTAVE));
}

int noteSemitone(int code) {
    const int octave = code / CODES_PER_OCTAVE;
    const int step = code % CODES_PER_OCTAVE;
    // Code 0x1d gives 12 + 13 - 16 = 9, the same semitone as code 0x09.
    const int below = step >= NOTES_PER_OCTAVE ? CODES_PER_OCTAVE : 0;
    return octave * NOTES_PER_OCTAVE + step - below;
}

PitchRegister namcoFrequency(int channels, int wave_length) {
    return {PitchUnit::FREQUENCY, NAMCO_TICKS * channels * wave_length, 0.0, 0,
            NAMCO_FREQUENCY_TOP};
}

int pitchValue(const PitchRegister& reg, double hz) {
    const double exact = reg.unit == PitchUnit::PERIOD
                             ? CPU_CLOCK_HZ / (reg.scale * hz) - reg.offset
                             : hz * reg.scale / CPU_CLOCK_HZ;
    // Clamped while still a double, so that a huge period, even the infinity that 0 Hz gives, is
    // within range before it becomes an integer.
    const double kept =
        std::clamp(exact, static_cast<double>(reg.lowest), static_cast<double>(reg.highest));
    return static_cast<int>(std::lround(kept));
}

int withPitchOffset(const PitchRegister& reg, int value, int offset) {
    const int moved = reg.unit == PitchUnit::PERIOD ? value + offset : value - offset;
    return std::clamp(moved, reg.lowest, reg.highest);
}

double pitchHz(const PitchRegister& reg, int value) {
    return reg.unit == PitchUnit::PERIOD ? CPU_CLOCK_HZ / (reg.scale * (value + reg.offset))
                                         : CPU_CLOCK_HZ * value / reg.scale;
}

Vrc7Pitch vrc7Pitch(double hz) {
    for (int block = 0; block <= VRC7_BLOCK_TOP; ++block) {
        // Each block halves the F-number: 440 Hz gives 4640 in block 0 and 580 in block 3, still
        // too large, then 290 in block 4.
        const long fnumber =
            std::lround(hz * std::ldexp(1.0, VRC7_BLOCK_BASE - block) / VRC7_SAMPLE_HZ);
        if (fnumber <= VRC7_FNUMBER_TOP) {
            return {block, static_cast<int>(fnumber)};
        }
    }
    return {VRC7_BLOCK_TOP, VRC7_FNUMBER_TOP};
}

double vrc7Hz(Vrc7Pitch pitch) {
    return VRC7_SAMPLE_HZ * pitch.fnumber / std::ldexp(1.0, VRC7_BLOCK_BASE - pitch.block);
}

} // namespace velmoc
