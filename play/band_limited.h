// Band-limited synthesis of the chips' stepped outputs: every change of a
// chip's output level is added as a windowed-sinc step at its exact CPU
// cycle, so that the steps' harmonics above half the sample rate do not fold
// back into the audible band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmoc {

class BandLimitedBuffer {
  public:
    BandLimitedBuffer(double sample_rate, double clock_rate);

    // Adds a step of `delta` at absolute CPU cycle `cycle` (never before the
    // cycle of the last samples read).
    void addStep(int64_t cycle, float delta) {
        const double pos = static_cast<double>(cycle) * ratio_ - static_cast<double>(base_);
        const auto whole = static_cast<int64_t>(pos);
        const auto phase = static_cast<int>((pos - static_cast<double>(whole)) * PHASES + 0.5);
        addKernel(&deltas_[static_cast<size_t>(whole)], &kernel_[static_cast<size_t>(phase) * TAPS],
                  delta);
    }

    // The samples that no step at or after `cycle` can change any more,
    // appended to `out` as output levels; the buffer moves past them.
    void read(int64_t cycle, std::vector<float>& out);
    // How many samples `read` has given in all once it has read up to
    // `cycle`, at `ratio` samples per cycle.
    static int64_t samplesBefore(int64_t cycle, double ratio) {
        return static_cast<int64_t>(static_cast<double>(cycle) * ratio);
    }
    // Silence, with the clock back at cycle 0.
    void clear();
    // Adds `level` to the output at once, without a step: a chip's level
    // from power-on, which the console's high-pass has long settled.
    void preset(float level) { level_ += level; }
    double level() const { return level_; }

    // Taps of the step's kernel: the output lags the chips by TAPS / 2 samples.
    static constexpr int TAPS = 32;

  private:
    // The kernel and the deltas never overlap: said so, the loop vectorises.
    static void addKernel(float* __restrict d, const float* __restrict k, float delta) {
        for (int i = 0; i < TAPS; ++i) {
            d[i] += k[i] * delta;
        }
    }

    static constexpr int PHASES = 512;
    double ratio_;              // samples per CPU cycle
    int64_t base_ = 0;          // absolute sample of deltas_[0]
    double level_ = 0.0;        // the running sum of the deltas read
    std::vector<float> kernel_; // (PHASES + 1) rows of TAPS, each summing to 1
    std::vector<float> deltas_; // pending deltas, from sample base_ on
};

// A chip's output level, which reaches the buffer as the steps between its
// values.
class StepOutput {
  public:
    explicit StepOutput(BandLimitedBuffer& buffer) : buffer_(&buffer) {}
    void set(int64_t cycle, float level) {
        if (level != level_) {
            buffer_->addStep(cycle, level - level_);
            level_ = level;
        }
    }
    float level() const { return level_; }
    // Back to 0 without a step (the buffer is cleared with it).
    void clear() { level_ = 0.0f; }
    // The level from power-on, without a step.
    void preset(float level) {
        buffer_->preset(level - level_);
        level_ = level;
    }

  private:
    BandLimitedBuffer* buffer_;
    float level_ = 0.0f;
};

} // namespace velmoc
