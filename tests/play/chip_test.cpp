// The chips emulated from their registers, measured from rendered samples.
// Every expected figure comes from the hardware's formulas: f_CPU =
// 21477272 / 12 Hz; a 2A03 pulse sounds at f_CPU / (16 (t + 1)); the 2A03
// mixer is pulse = 95.88 / (8128 / (p1 + p2) + 100) and tnd = 159.79 /
// (1 / (t / 8227 + n / 12241 + d / 22638) + 100). Each test names the window
// it measures (in seconds of the rendering) and its reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <numbers>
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

double pulseHz(int t) {
    return CPU_CLOCK_HZ / (16.0 * (t + 1));
}

// The cycle at which frame `frame` starts: frames last 29,780 and 29,781 cycles in turn.
int64_t frameStart(int frame) {
    return 29780LL * frame + frame / 2;
}

// Writes of `address` at every multiple of `half` cycles from the start,
// alternating `high` and `low`: a square wave written by the CPU.
FrameScript writtenSquare(uint16_t address, int64_t half, uint8_t high, uint8_t low) {
    return [=](int frame, FrameWrites& w) {
        const int64_t start = frameStart(frame), end = frameStart(frame + 1);
        for (int64_t n = (start + half - 1) / half; n * half < end; ++n) {
            put(w, static_cast<uint32_t>(n * half - start), address, n % 2 == 0 ? high : low);
        }
    };
}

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

// Window 0.2-1.2 s of a held pulse, t = 253: f_CPU / (16 x 254) = 440.40 Hz,
// and its peak: a square from 0 to pulseMix(15) after the high-pass swings
// +-0.0747 x 1.5 x 32767 = +-3670.
TEST(Apu, PulseSoundsAtItsTimersFrequency) {
    const auto s = render(0, framesFor(1.3), heldPulse(2, 253));
    const auto x = window(s, 0.2, 1.0);
    const double f = peakFrequency(x, pulseHz(253));
    std::printf("pulse: %.4f Hz against %.4f Hz (%.3f cents), rms %.0f\n", f, pulseHz(253),
                cents(f, pulseHz(253)), rms(x));
    EXPECT_LT(std::abs(cents(f, pulseHz(253))), 1.0);
}

// Any one-second window from 0.2 s on of a held pulse (t = 253, 50 %) and
// of a DMC level held at 127 ($4011): the mean is under -40 dBFS (327.7),
// because the 37 Hz high-pass removes the DC.
TEST(Apu, HeldLevelsLeaveNoOffset) {
    const FrameScript dmc = [](int frame, FrameWrites& w) {
        if (frame == 0) {
            put(w, 100, 0x4011, 127);
        }
    };
    for (const FrameScript& script : {heldPulse(2, 253), dmc}) {
        const auto s = render(0, framesFor(2.3), script);
        for (double from = 0.2; from <= 1.21; from += 0.25) {
            const double m = mean(window(s, from, 1.0));
            EXPECT_LT(std::abs(m), 327.67) << "window from " << from << " s";
            std::printf("mean from %.2f s: %.2f (%.1f dBFS)\n", from, m, dB(std::abs(m) / 32767));
        }
    }
}

// Window 0.2-1.2 s. At 440.40 Hz a 50 % pulse at 15 (t = 253), the triangle
// (t = 126: f_CPU / (32 x 127)) and the DMC swung 0 <-> 127 by $4011 every
// 2032 cycles. The mixer gives their fundamentals: the pulse's square
// (2 / pi) pulseMix(15); the triangle's 32 steps tndMix(step, 0, 0); the DMC's
// square between tndMix(15, 0, 0) and tndMix(15, 0, 127), for the silent
// triangle holds its first step (15) from power-on.
TEST(Apu, TriangleAndDmcStandToThePulseAsTheMixerGivesThem) {
    const double f = pulseHz(253);
    const FrameScript triangle = [](int frame, FrameWrites& w) {
        if (frame == 0) {
            put(w, 100, 0x4015, 0x0F);
            put(w, 120, 0x4008, 0xFF);
            put(w, 140, 0x400A, 126);
            put(w, 160, 0x400B, 0x00);
        }
    };
    auto fundamental = [&](const FrameScript& script) {
        return amplitudeAt(window(render(0, framesFor(1.3), script), 0.2, 1.0), f);
    };
    const double pulse = fundamental(heldPulse(2, 253));
    const double tri = fundamental(triangle);
    const double dmc = fundamental(writtenSquare(0x4011, 2032, 127, 0));
    std::vector<double> tri_steps, pulse_steps;
    for (int k = 0; k < 32; ++k) {
        tri_steps.push_back(tndMix(k < 16 ? 15 - k : k - 16, 0, 0));
    }
    for (int k : {0, 1, 1, 1, 1, 0, 0, 0}) {
        pulse_steps.push_back(pulseMix(15 * k));
    }
    const double expect_pulse = staircaseFundamental(pulse_steps);
    const double expect_tri = staircaseFundamental(tri_steps);
    const double expect_dmc = 2 / std::numbers::pi * (tndMix(15, 0, 127) - tndMix(15, 0, 0));
    const double tri_error = dB(tri / pulse) - dB(expect_tri / expect_pulse);
    const double dmc_error = dB(dmc / pulse) - dB(expect_dmc / expect_pulse);
    std::printf("triangle/pulse %.2f dB (mixer %.2f), DMC/pulse %.2f dB (mixer %.2f)\n",
                dB(tri / pulse), dB(expect_tri / expect_pulse), dB(dmc / pulse),
                dB(expect_dmc / expect_pulse));
    EXPECT_LT(std::abs(tri_error), 1.0);
    EXPECT_LT(std::abs(dmc_error), 1.0);
}

// Window 0.2-1.2 s of noise at period 254 cycles (index 9), volume 15. Short
// noise repeats every 93 steps (or 31): 93 x 254 cycles = 582.05 samples
// (31 steps: 194.02); its autocorrelation there is near 1. Long noise
// (32,767 steps) shows no peak there.
TEST(Apu, ShortNoiseRepeatsAndLongNoiseDoesNot) {
    auto correlation = [](int mode) {
        const FrameScript noise = [mode](int frame, FrameWrites& w) {
            if (frame == 0) {
                put(w, 100, 0x4015, 0x0F);
                put(w, 120, 0x400C, 0x3F);
                put(w, 140, 0x400E, static_cast<uint8_t>(mode << 7 | 9));
                put(w, 160, 0x400F, 0x00);
            }
        };
        const auto x = window(render(0, framesFor(1.3), noise), 0.2, 1.0);
        const double m = mean(x);
        double best = -1;
        for (int lag : {193, 194, 195, 581, 582, 583}) {
            double sum = 0, norm = 0;
            for (size_t i = 0; i + lag < x.size(); ++i) {
                sum += (x[i] - m) * (x[i + lag] - m);
                norm += (x[i] - m) * (x[i] - m);
            }
            best = std::max(best, sum / norm);
        }
        return best;
    };
    const double short_peak = correlation(1), long_peak = correlation(0);
    std::printf("autocorrelation at 93/31 steps: short %.3f, long %.3f\n", short_peak, long_peak);
    EXPECT_GT(short_peak, 0.9);
    EXPECT_LT(long_peak, 0.2);
}

// 600 frames give floor(600 x 29780.5 x 44100 / f_CPU) = 440,275 samples:
// the fraction of a sample left at each frame's end is carried, not lost.
TEST(Renderer, FramesKeepTheirExactLength) {
    ChipRenderer r(0);
    std::vector<int16_t> out;
    for (int f = 0; f < 600; ++f) {
        const size_t before = out.size();
        r.renderFrame({}, out);
        EXPECT_TRUE(out.size() - before == 733 || out.size() - before == 734);
    }
    EXPECT_EQ(out.size(), static_cast<size_t>(600 * 29780.5 * 44100 / CPU_CLOCK_HZ));
}

// Writes made at `first` and every `gap` cycles after, in frame 0.
FrameScript atStart(std::vector<std::pair<uint16_t, uint8_t>> writes, uint32_t gap = 10) {
    return [=](int frame, FrameWrites& w) {
        if (frame == 0) {
            uint32_t cycle = 100;
            for (const auto& [address, value] : writes) {
                put(w, cycle, address, value);
                cycle += gap;
            }
        }
    };
}

// The VRC7's writes of registers `regs` (register, value), a select then
// the data, to be made 50 cycles apart (the chip needs 6 after a select, 42
// after data).
std::vector<std::pair<uint16_t, uint8_t>> vrc7Writes(std::vector<std::pair<int, int>> regs) {
    std::vector<std::pair<uint16_t, uint8_t>> w;
    for (const auto& [reg, value] : regs) {
        w.push_back({0x9010, static_cast<uint8_t>(reg)});
        w.push_back({0x9030, static_cast<uint8_t>(value)});
    }
    return w;
}

// The namco106 with `n` channels: channel 8 plays a 32-sample wave (a
// triangle 0-15-0) from sample 0 at frequency `freq` and volume 15.
FrameScript namco(int n, int freq) {
    std::vector<std::pair<uint16_t, uint8_t>> w = {{0xF800, 0x80}};
    for (int b = 0; b < 16; ++b) {
        const int lo = b < 8 ? 2 * b : 30 - 2 * b, hi = b < 8 ? 2 * b + 1 : 29 - 2 * b;
        w.push_back({0x4800, static_cast<uint8_t>(std::min(lo, 15) | std::min(hi, 15) << 4)});
    }
    w.push_back({0xF800, 0xF8});
    for (int v :
         {freq & 0xFF, 0, (freq >> 8) & 0xFF, 0, 0xE0 | (freq >> 16), 0, 0, (n - 1) << 4 | 15}) {
        w.push_back({0x4800, static_cast<uint8_t>(v)});
    }
    return atStart(w);
}

// A held FME7 tone on channel A: period `p`, volume `v`, noise off.
FrameScript fme7Tone(int p, int v) {
    return atStart({{0xC000, 0},
                    {0xE000, static_cast<uint8_t>(p & 0xFF)},
                    {0xC000, 1},
                    {0xE000, static_cast<uint8_t>(p >> 8)},
                    {0xC000, 7},
                    {0xE000, 0x3E},
                    {0xC000, 8},
                    {0xE000, static_cast<uint8_t>(v)}});
}

// The FDS playing a 64-step sine at full gain and pitch `pitch`; with a mod
// `table`, modulated at depth 16 and mod frequency 12, the counter from 0.
FrameScript fdsSine(int pitch, const std::vector<uint8_t>& table) {
    std::vector<std::pair<uint16_t, uint8_t>> w = {{0x4089, 0x80}};
    for (int i = 0; i < 64; ++i) {
        w.push_back(
            {static_cast<uint16_t>(0x4040 + i),
             static_cast<uint8_t>(std::lround(31.5 + 31.5 * std::sin(i * std::numbers::pi / 32)))});
    }
    w.insert(w.end(), {{0x4089, 0x00}, {0x4080, 0x80 | 32}, {0x4087, 0x80}});
    for (uint8_t v : table) {
        w.push_back({0x4088, v});
    }
    if (!table.empty()) {
        w.insert(w.end(), {{0x4085, 0}, {0x4084, 0x80 | 16}, {0x4086, 12}, {0x4087, 0x00}});
    }
    w.insert(w.end(), {{0x4082, static_cast<uint8_t>(pitch & 0xFF)},
                       {0x4083, static_cast<uint8_t>(pitch >> 8)}});
    return atStart(w);
}

// Window 0.2-1.2 s of each chip's held note; the frequency its registers
// give by the chips' formulas, within 1 cent.
TEST(Expansions, NotesSoundAtTheirRegistersFrequency) {
    struct Case {
        const char* what;
        int chips;
        FrameScript script;
        double hz;
    };
    const Case cases[] = {
        {"2A03 pulse t=253: f_CPU/(16 x 254)", 0, heldPulse(1, 253), CPU_CLOCK_HZ / (16 * 254.0)},
        {"VRC6 saw t=253: f_CPU/(14 x 254)", CHIP_VRC6,
         atStart({{0xB000, 42}, {0xB001, 253}, {0xB002, 0x80}}), CPU_CLOCK_HZ / (14 * 254.0)},
        {"namco106 1 channel, freq 7740, 32 samples: f_CPU x 7740/(15 x 65536 x 1 x 32)", CHIP_N106,
         namco(1, 7740), CPU_CLOCK_HZ * 7740 / (15 * 65536.0 * 32)},
        {"namco106 4 channels, freq 30960: f_CPU x 30960/(15 x 65536 x 4 x 32)", CHIP_N106,
         namco(4, 30960), CPU_CLOCK_HZ * 30960 / (15 * 65536.0 * 4 * 32)},
        {"FME7 P=127: f_CPU/(32 x 127)", CHIP_FME7, fme7Tone(127, 15), CPU_CLOCK_HZ / (32 * 127.0)},
        {"VRC6 pulse t=507: f_CPU/(16 x 508)", CHIP_VRC6,
         atStart({{0x9000, 0x7F}, {0x9001, 507 & 0xFF}, {0x9002, 0x80 | 507 >> 8}}),
         CPU_CLOCK_HZ / (16 * 508.0)},
        {"MMC5 pulse t=253: f_CPU/(16 x 254)", CHIP_MMC5,
         atStart({{0x5015, 0x01}, {0x5000, 0xBF}, {0x5002, 253}, {0x5003, 0x00}}),
         CPU_CLOCK_HZ / (16 * 254.0)},
        {"FDS pitch 1031: f_CPU x 1031/2^22", CHIP_FDS, fdsSine(1031, {}),
         CPU_CLOCK_HZ * 1031 / 4194304.0},
    };
    for (const Case& c : cases) {
        const auto x = window(render(c.chips, framesFor(1.3), c.script), 0.2, 1.0);
        const double f = peakFrequency(x, c.hz);
        std::printf("%s = %.4f Hz: measured %.4f Hz (%.3f cents)\n", c.what, c.hz, f,
                    cents(f, c.hz));
        EXPECT_LT(std::abs(cents(f, c.hz)), 1.0) << c.what;
        EXPECT_GT(rms(x), 500.0) << c.what;
    }
}

// Window 0.2-0.6 s of a held note at each volume: each step of the FME7's
// 4-bit volume and of the VRC7's is 3 dB, within 0.5 dB. The FME7 tone is
// P = 127 (440.40 Hz); the VRC7 a custom patch of sustained sines (AR 15,
// DR 0, SL 0, the modulator at total level 63) at fnum 290, block 4
// (49,716 x 290 / 2^15 = 440.0 Hz).
TEST(Expansions, VolumeStepsAreThreeDecibels) {
    auto vrc7 = [](int v) {
        return atStart(vrc7Writes({{0, 0x21},
                                   {1, 0x21},
                                   {2, 0x3F},
                                   {3, 0},
                                   {4, 0xF0},
                                   {5, 0xF0},
                                   {6, 0},
                                   {7, 0},
                                   {0x30, v},
                                   {0x10, 290 & 0xFF},
                                   {0x20, 0x10 | 4 << 1 | 1}}),
                       50);
    };
    for (int chip : {CHIP_FME7, CHIP_VRC7}) {
        const double f = chip == CHIP_FME7 ? CPU_CLOCK_HZ / (32 * 127.0) : 440.0;
        double last = 0;
        for (int step = 0; step < 6; ++step) {
            const FrameScript script = chip == CHIP_FME7 ? fme7Tone(127, 15 - step) : vrc7(step);
            const auto x = window(render(chip, framesFor(0.6), script), 0.2, 0.4);
            const double a = amplitudeAt(x, peakFrequency(x, f));
            if (step > 0) {
                std::printf("%s volume step %d: %.3f dB\n", chip == CHIP_FME7 ? "FME7" : "VRC7",
                            step, dB(last / a));
                EXPECT_NEAR(dB(last / a), 3.0, 0.5) << chip << " step " << step;
            }
            last = a;
        }
    }
}

// Built-in instrument 2 (percussive: its carrier's sustain bit is 0) held
// for 2.1 s at fnum 290, block 4: the level 1.9-2.1 s is at least 10 dB
// under that of 0.05-0.25 s.
TEST(Expansions, PercussiveVrc7ToneDecays) {
    const auto s = render(
        CHIP_VRC7, framesFor(2.2),
        atStart(vrc7Writes({{0x30, 0x20}, {0x10, 290 & 0xFF}, {0x20, 0x10 | 4 << 1 | 1}}), 50));
    const double drop = dB(rms(window(s, 0.05, 0.2)) / rms(window(s, 1.9, 0.2)));
    std::printf("VRC7 guitar: %.1f dB down after 2 s\n", drop);
    EXPECT_GE(drop, 10.0);
}

// An FDS sine (64 steps) at pitch 1031 (f_CPU x 1031 / 2^22 = 439.94 Hz),
// modulated at depth 16 by a table of 16 entries +1 then 16 entries -1: the
// counter climbs 0 to 32 and back, so the pitch bends by p x c x 16 / 16 /
// 64 up to 1.5 times (659.9 Hz), 5.12 times a second (f_CPU x 12 / 2^22).
// Window 0.3-1.3 s: the frequency of each cycle, from its rising zero
// crossings, goes from within 3 % of 439.9 Hz to within 3 % of 659.9 Hz.
TEST(Expansions, FdsModulationSwingsThePitch) {
    std::vector<uint8_t> table;
    for (int i = 0; i < 32; ++i) {
        table.push_back(i < 16 ? 1 : 7);
    }
    const auto x = window(render(CHIP_FDS, framesFor(1.4), fdsSine(1031, table)), 0.3, 1.0);
    std::vector<double> crossings;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            crossings.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
        }
    }
    double low = 1e9, high = 0;
    for (size_t i = 1; i < crossings.size(); ++i) {
        const double f = RATE / (crossings[i] - crossings[i - 1]);
        low = std::min(low, f);
        high = std::max(high, f);
    }
    const double base = CPU_CLOCK_HZ * 1031 / 4194304.0;
    std::printf("FDS vibrato: %.1f to %.1f Hz (expected %.1f to %.1f)\n", low, high, base,
                1.5 * base);
    EXPECT_NEAR(low / base, 1.0, 0.03);
    EXPECT_NEAR(high / (1.5 * base), 1.0, 0.03);
}

// Window 0.2-1.2 s of a pulse (t = 253) with the triangle (t = 126): the
// level with all six expansions present (and silent) is that of the 2A03
// alone, within 0.5 dB.
TEST(Expansions, SilentChipsLeaveTheLevelAlone) {
    const FrameScript script = [](int frame, FrameWrites& w) {
        heldPulse(2, 253)(frame, w);
        if (frame == 0) {
            put(w, 200, 0x4008, 0xFF);
            put(w, 220, 0x400A, 126);
            put(w, 240, 0x400B, 0x00);
        }
    };
    const double alone = rms(window(render(0, framesFor(1.3), script), 0.2, 1.0));
    const double all = rms(window(render(0x3F, framesFor(1.3), script), 0.2, 1.0));
    std::printf("2A03 alone %.1f, with every chip %.1f (%.3f dB)\n", alone, all, dB(all / alone));
    EXPECT_LT(std::abs(dB(all / alone)), 0.5);
}

// Window 0.2-1.2 s of a looping one-byte DMC sample, $0F (four bits up, four
// down: a triangle of 8 bits), at $4012 = 2 ($C000 + 2 x 64 = $C080): it is
// read from $C080 only, and sounds at f_CPU / (8 x the rate's cycles a bit).
TEST(Apu, DmcPlaysTheSampleItReads) {
    struct Case {
        int rate, cycles;
    } cases[] = {{15, 54}, {0, 428}, {9, 160}};
    for (const Case& c : cases) {
        ChipRenderer r(0);
        bool elsewhere = false;
        r.setSampleReader([&elsewhere](uint16_t address) {
            elsewhere = elsewhere || address != 0xC080;
            return uint8_t{0x0F};
        });
        const auto s = render(0, framesFor(1.3),
                              atStart({{0x4010, static_cast<uint8_t>(0x40 | c.rate)},
                                       {0x4012, 2},
                                       {0x4013, 0},
                                       {0x4015, 0x10}}),
                              &r);
        const double hz = CPU_CLOCK_HZ / (8.0 * c.cycles);
        const double f = peakFrequency(window(s, 0.2, 1.0), hz);
        std::printf("DMC rate %d: %.3f Hz against %.3f Hz\n", c.rate, f, hz);
        EXPECT_LT(std::abs(cents(f, hz)), 1.0) << "rate " << c.rate;
        EXPECT_FALSE(elsewhere);
    }
}

// A write to $5ffc reaches the bank switch when the chips have run to its
// cycle. The DMC loops a long sample at rate 15 (54 cycles a bit), enabled
// at cycle 130 with its buffer empty: it reads at once, then each time its
// output unit takes the byte, 8 bits apart (432 cycles). The unit's first
// 8 bits still run at the power-on rate's 428 cycles for the first bit
// (until the timer reloads with 54) and 54 for the other seven: reads at
// 130, then 806 + 432 k. Before cycle 20,000, k up to 44: 46 reads.
TEST(Renderer, BankWritesComeAtTheirCycle) {
    ChipRenderer r(0);
    int bank = 4;
    int before = 0, after = 0;
    r.setSampleReader([&](uint16_t) {
        (bank == 4 ? before : after) += 1;
        return uint8_t{0x55};
    });
    r.setBankSwitch([&bank](int window, uint8_t value) { bank = window == 0 ? value : bank; });
    render(
        0, 1,
        [](int, FrameWrites& w) {
            put(w, 100, 0x4010, 0x4F);
            put(w, 110, 0x4012, 0);
            put(w, 120, 0x4013, 0xFF);
            put(w, 130, 0x4015, 0x10);
            put(w, 20000, 0x5FFC, 9);
        },
        &r);
    // In the whole frame 806 + 432 k < 29,780 up to k = 67: 69 reads.
    EXPECT_EQ(before, 46);
    EXPECT_EQ(after, 69 - 46);
    EXPECT_EQ(bank, 9);
}

// From power-on, and after a reset, the renderer is silent: the levels the
// chips hold from power-on (the triangle's 15) make no click.
TEST(Renderer, StartsSilentAndResetsSo) {
    ChipRenderer r(0x3F);
    auto silent = [&r] {
        std::vector<int16_t> out;
        for (int f = 0; f < 10; ++f) {
            r.renderFrame({}, out);
        }
        return std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; });
    };
    EXPECT_TRUE(silent());
    render(0x3F, 20, heldPulse(2, 253), &r);
    r.reset();
    EXPECT_TRUE(silent());
}

// A namco106 channel's volume (0 <-> 15 over a wave of 15s: 0 <-> 105 units)
// and the DMC ($4011 0 <-> 127) switched together every 80,000 cycles (45
// ms, ten times the high-pass's time constant): each
// edge steps the sum by 1.5 x (105 x 0.002643 + tndMix(15, 0, 127) -
// tndMix(15, 0, 0)) = 1.07 of full scale. The peaks are limited at full
// scale and counted; nothing wraps round.
TEST(Renderer, ASumPastFullScaleIsLimitedAndCounted) {
    const FrameScript script = [](int frame, FrameWrites& w) {
        if (frame == 0) {
            put(w, 10, 0xF800, 0x80);
            for (int i = 0; i < 16; ++i) {
                put(w, static_cast<uint32_t>(20 + 10 * i), 0x4800, 0xFF);
            }
            put(w, 200, 0xF800, 0xFC);
            put(w, 210, 0x4800, 0xF0); // wave length 16, from sample 0
            put(w, 220, 0xF800, 0x7F);
        }
        const int64_t start = frameStart(frame), end = frameStart(frame + 1);
        for (int64_t n = (start + 79999) / 80000; n * 80000 < end; ++n) {
            const auto at = static_cast<uint32_t>(std::max<int64_t>(n * 80000 - start, 300));
            put(w, at, 0x4800, n % 2 == 0 ? 0x0F : 0x00);
            put(w, at, 0x4011, n % 2 == 0 ? 127 : 0);
        }
    };
    ChipRenderer r(CHIP_N106);
    const auto s = render(CHIP_N106, framesFor(0.5), script, &r);
    const auto [low, high] = std::minmax_element(s.begin(), s.end());
    std::printf("limited samples: %ld, range %d to %d\n", r.clippedSamples(), *low, *high);
    EXPECT_GT(r.clippedSamples(), 0);
    EXPECT_EQ(*high, 32767);
    EXPECT_EQ(*low, -32768);
}

// VRC7 writes sooner than the chip takes them are lost and counted: a data
// write 4 cycles after its select (6 needed), a select 20 cycles after data
// (42 needed).
TEST(Expansions, Vrc7DropsWritesThatComeTooSoon) {
    ChipRenderer r(CHIP_VRC7);
    render(
        CHIP_VRC7, 2,
        [](int frame, FrameWrites& w) {
            if (frame == 0) {
                put(w, 100, 0x9010, 0x30);
                put(w, 104, 0x9030, 0x20);
                put(w, 200, 0x9010, 0x10);
                put(w, 300, 0x9030, 0x22);
                put(w, 320, 0x9010, 0x20);
            }
        },
        &r);
    EXPECT_EQ(r.droppedWrites(), 2);
}

} // namespace
} // namespace velmoc
