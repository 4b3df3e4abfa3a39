// Measuring rendered sound in the chips' and the preview's tests: the
// renderer driven by the writes of each frame, a spectrum (FFT), the
// amplitude and the exact frequency of a component, the fundamental of a
// staircase wave, levels in dB.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "play/chip_renderer.h"

namespace velmoc::test {

constexpr double RATE = 44100.0;

// The writes of one frame, made by the test for frame `frame`.
using FrameScript = std::function<void(int frame, FrameWrites& writes)>;

// `frames` frames of a renderer with `chips`, each frame's writes from `script`.
inline std::vector<int16_t> render(int chips, int frames, const FrameScript& script,
                                   ChipRenderer* renderer = nullptr) {
    ChipRenderer own(chips);
    ChipRenderer& r = renderer != nullptr ? *renderer : own;
    std::vector<int16_t> out;
    FrameWrites writes;
    for (int f = 0; f < frames; ++f) {
        writes.clear();
        script(f, writes);
        r.renderFrame(writes, out);
    }
    return out;
}

// Frames that cover `seconds` of sound (a frame is 29,780.5 CPU cycles).
inline int framesFor(double seconds) {
    return static_cast<int>(std::ceil(seconds * CPU_CLOCK_HZ / CPU_CYCLES_PER_FRAME)) + 1;
}

// Samples from `from` seconds on for `seconds`, as doubles.
inline std::vector<double> window(const std::vector<int16_t>& s, double from, double seconds) {
    const auto a = static_cast<size_t>(from * RATE);
    const auto n = static_cast<size_t>(seconds * RATE);
    std::vector<double> x;
    for (size_t i = a; i < a + n && i < s.size(); ++i) {
        x.push_back(s[i]);
    }
    return x;
}

inline double mean(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) {
        sum += v;
    }
    return x.empty() ? 0 : sum / static_cast<double>(x.size());
}

inline double rms(const std::vector<double>& x) {
    const double m = mean(x);
    double sum = 0;
    for (double v : x) {
        sum += (v - m) * (v - m);
    }
    return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

inline double dB(double ratio) {
    return 20.0 * std::log10(ratio);
}

inline double hann(size_t i, size_t n) {
    return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                static_cast<double>(n - 1));
}

// The amplitude of the component at `freq` Hz (a sine of amplitude A gives
// about A), from the Hann-windowed sum over `x`.
inline double amplitudeAt(const std::vector<double>& x, double freq) {
    std::complex<double> sum = 0;
    double weight = 0;
    const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi * freq / RATE);
    std::complex<double> phasor = 1;
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = hann(i, x.size());
        sum += w * x[i] * phasor;
        weight += w;
        phasor *= turn;
        if (i % 1024 == 1023) {
            phasor /= std::abs(phasor);
        }
    }
    return 2 * std::abs(sum) / weight;
}

// The frequency of the strongest component within `span` Hz of `guess`,
// found to a small fraction of a hertz by golden-section search.
inline double peakFrequency(const std::vector<double>& x, double guess, double span = 1.5) {
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = guess - span, b = guess + span;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = amplitudeAt(x, c), fd = amplitudeAt(x, d);
    while (b - a > 1e-4) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = amplitudeAt(x, c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = amplitudeAt(x, d);
        }
    }
    return (a + b) / 2;
}

// The fundamental's amplitude of a staircase wave that holds each of `steps`
// for an equal time: its DFT term, times the hold's sin(pi/N)/(pi/N).
inline double staircaseFundamental(const std::vector<double>& steps) {
    const double n = static_cast<double>(steps.size());
    std::complex<double> sum = 0;
    for (size_t k = 0; k < steps.size(); ++k) {
        sum += steps[k] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k) / n);
    }
    const double x = std::numbers::pi / n;
    return 2 * std::abs(sum) / n * std::sin(x) / x;
}

inline double cents(double measured, double expected) {
    return 1200.0 * std::log2(measured / expected);
}

// The power spectrum of `x` under a 4-term Blackman-Harris window, zero-padded
// to a power of two; bin k is at k * RATE / size.
inline std::vector<double> powerSpectrum(const std::vector<double>& x, size_t& size) {
    size = 1;
    while (size < x.size()) {
        size *= 2;
    }
    std::vector<std::complex<double>> a(size);
    const double n = static_cast<double>(x.size() - 1);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = 2 * std::numbers::pi * static_cast<double>(i) / n;
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = w * x[i];
    }
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (size_t len = 2; len <= size; len <<= 1) {
        const std::complex<double> step =
            std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (size_t i = 0; i < size; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    std::vector<double> p(size / 2);
    for (size_t k = 0; k < size / 2; ++k) {
        p[k] = std::norm(a[k]);
    }
    return p;
}

} // namespace velmoc::test
