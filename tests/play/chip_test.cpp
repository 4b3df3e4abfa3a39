// The chips emulated from their registers, measured from rendered samples.
// Every expected figure comes from the hardware's formulas: f_CPU =
// 21477272 / 12 Hz; a 2A03 pulse sounds at f_CPU / (16 (t + 1)); the 2A03
// mixer is pulse = 95.88 / (8128 / (p1 + p2) + 100) and tnd = 159.79 /
// (1 / (t / 8227 + n / 12241 + d / 22638) + 100). Each test names the window
// it measures (in seconds of the rendering) and its reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "play/chip_levels.h"
#include "play/chip_renderer.h"
#include "tests/play/signal.h"

namespace velmoc {
namespace {

using namespace test;

void put(FrameWrites& w, uint32_t cycle, uint16_t address, uint8_t value) {
    w.push_back({cycle, address, value});
}

// A held 2A03 pulse 1: constant volume 15, duty `duty`, timer period `t`.
FrameScript heldPulse(int duty, int t) {
    return [=](int frame, FrameWrites& w) {
        if (frame == 0) {
            put(w, 100, 0x4015, 0x0F);
            put(w, 120, 0x4000, static_cast<uint8_t>(duty << 6 | 0x30 | 15));
            put(w, 140, 0x4001, 0x08);
            put(w, 160, 0x4002, static_cast<uint8_t>(t & 0xFF));
            put(w, 180, 0x4003, static_cast<uint8_t>(t >> 8));
        }
    };
}

double pulseHz(int t) { return CPU_CLOCK_HZ / (16.0 * (t + 1)); }

// Window 0.2-1.2 s of a held 12.5 % pulse at o6 a: t = f_CPU / (16 x 1760) - 1
// = 62.56, so t = 63 (1747.8 Hz). Energy 30 Hz-20 kHz more than 12 Hz from
// any harmonic of 1747.8 Hz, against the energy within 12 Hz of them.
TEST(Apu, PulseHasNoAliasesOffItsHarmonics) {
    const int t = 63;
    const double f0 = pulseHz(t);
    const auto s = render(0, framesFor(1.3), heldPulse(0, t));
    size_t size = 0;
    const std::vector<double> p = powerSpectrum(window(s, 0.2, 1.0), size);
    double near = 0, off = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        const double f = static_cast<double>(k) * RATE / static_cast<double>(size);
        if (f < 30 || f > 20000) {
            continue;
        }
        const double harmonic = std::round(f / f0) * f0;
        (harmonic > 0 && std::abs(f - harmonic) <= 12 ? near : off) += p[k];
    }
    const double ratio = 10 * std::log10(near / off);
    RecordProperty("harmonics_over_rest_dB", std::to_string(ratio));
    std::printf("pulse 1747.8 Hz: harmonics over the rest %.1f dB\n", ratio);
    EXPECT_GE(ratio, 45.0);
}

} // namespace
} // namespace velmoc
