#include "play/band_limited.h"

#include <cmath>
#include <numbers>

namespace velmoc {
namespace {

// The windowed sinc's cutoff, in units of the sample rate: 0.488 (21.5 kHz at
// 44.1 kHz) passes the audible band, and with 32 taps and the Kaiser window
// below, everything from 24.1 kHz on (what would fold back below 20 kHz) is
// some 60 dB down.
constexpr double CUTOFF = 0.488;
constexpr double KAISER_BETA = 5.6;

// The modified Bessel function I0, by its power series.
double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The impulse response at `t` samples from its centre, with half-width `half`.
double windowedSinc(double t, double half) {
    const double r = t / half;
    if (r <= -1.0 || r >= 1.0) {
        return 0.0;
    }
    const double x = 2.0 * CUTOFF * t;
    const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    return 2.0 * CUTOFF * sinc * besselI0(KAISER_BETA * std::sqrt(1.0 - r * r)) /
           besselI0(KAISER_BETA);
}

// Slack after the last sample read: a frame's samples and the kernel's reach.
constexpr size_t SLACK = 4096;

} // namespace

BandLimitedBuffer::BandLimitedBuffer(double sample_rate, double clock_rate)
    : ratio_(sample_rate / clock_rate), kernel_((PHASES + 1) * TAPS), deltas_(SLACK + TAPS) {
    const double half = TAPS / 2.0;
    for (int p = 0; p <= PHASES; ++p) {
        // The impulse lands `frac` after sample TAPS/2 - 1 of the row.
        const double frac = static_cast<double>(p) / PHASES;
        double sum = 0.0;
        std::vector<double> row(TAPS);
        for (int i = 0; i < TAPS; ++i) {
            row[i] = windowedSinc(i - (half - 1.0) - frac, half);
            sum += row[i];
        }
        // Each row sums to exactly one, so that a step leaves its full height.
        for (int i = 0; i < TAPS; ++i) {
            kernel_[static_cast<size_t>(p) * TAPS + i] = static_cast<float>(row[i] / sum);
        }
    }
}

void BandLimitedBuffer::read(int64_t cycle, std::vector<float>& out) {
    const int64_t end = samplesBefore(cycle, ratio_);
    const auto count = static_cast<size_t>(end - base_);
    for (size_t i = 0; i < count; ++i) {
        level_ += deltas_[i];
        out.push_back(static_cast<float>(level_));
    }
    std::copy(deltas_.begin() + static_cast<long>(count),
              deltas_.begin() + static_cast<long>(count + TAPS), deltas_.begin());
    std::fill(deltas_.begin() + TAPS, deltas_.end(), 0.0f);
    base_ = end;
}

void BandLimitedBuffer::clear() {
    std::fill(deltas_.begin(), deltas_.end(), 0.0f);
    level_ = 0.0;
    base_ = 0;
}

} // namespace velmoc
