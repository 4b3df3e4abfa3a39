// The sound of the console from the register writes of the driver: every chip
// of the song emulated from its registers, frame by frame, each write applied
// at its CPU cycle, mixed at the chips' levels and passed through the
// Famicom's output stage into 16-bit samples.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "format/track_layout.h"
#include "play/apu.h"
#include "play/band_limited.h"
#include "play/register_writes.h"

namespace velmoc {

class Vrc6;
class Vrc7;
class Fds;
class Mmc5;
class Namco106;
class Fme7;

// The rate of the rendered sound, in samples a second.
constexpr int SAMPLE_RATE = 44100;

// A write to one of the cartridge's bank registers of the samples' windows,
// $5ffc-$5fff: the window (0 to 3, $c000 to $f000) and the bank it now holds.
using BankSwitch = std::function<void(int window, uint8_t bank)>;

class ChipRenderer {
  public:
    // The 2A03 and the expansions of `chips` (SoundChip bits), at `sample_rate` Hz.
    explicit ChipRenderer(int chips, int sample_rate = SAMPLE_RATE);
    ~ChipRenderer();
    ChipRenderer(const ChipRenderer&) = delete;
    ChipRenderer& operator=(const ChipRenderer&) = delete;

    // Every chip as after power-on, at the start of frame 0.
    void reset();
    // Where the DMC reads its sample bytes ($C000-$FFFF, as banked then);
    // without one it reads zeros.
    void setSampleReader(SampleReader reader);
    // Where the writes to $5ffc-$5fff go, each when the chips have run to its
    // cycle (so the DMC has read the bytes before it from the banks before it);
    // without one they change nothing.
    void setBankSwitch(BankSwitch handler) { bank_switch_ = std::move(handler); }
    // Applies one frame's writes, each at its cycle, runs the chips through
    // the frame (29,780 and 29,781 CPU cycles in turn) and appends the
    // frame's samples to `out` (733 or 734 at 44.1 kHz; no drift builds up).
    void renderFrame(const FrameWrites& writes, std::vector<int16_t>& out);
    // The samples that the first `frames` frames append in all.
    static int64_t samplesAfter(int64_t frames, int sample_rate = SAMPLE_RATE);

    // Samples that went past full scale and were limited, since reset.
    long clippedSamples() const { return clipped_; }
    // VRC7 writes dropped because they came sooner after the last one than
    // the chip accepts, since reset.
    long droppedWrites() const;

  private:
    // A first-order filter (bilinear, corner prewarped).
    struct Filter {
        double b0 = 1, b1 = 0, a1 = 0, x1 = 0, y1 = 0;
        static Filter lowPass(double corner, double rate);
        static Filter highPass(double corner, double rate);
        double operator()(double x) {
            const double y = b0 * x + b1 * x1 - a1 * y1;
            x1 = x;
            y1 = y;
            return y;
        }
    };

    template <class Action> void forEachChip(Action&& action) {
        apply(vrc6_, action);
        apply(vrc7_, action);
        apply(fds_, action);
        apply(mmc5_, action);
        apply(n106_, action);
        apply(fme7_, action);
    }
    template <class Chip, class Action>
    static void apply(const std::unique_ptr<Chip>& chip, Action& action) {
        if (chip) {
            action(*chip);
        }
    }
    void runTo(int64_t cycle);
    void write(int64_t cycle, uint16_t address, uint8_t value);
    void output(std::vector<int16_t>& out);

    double sample_rate_;
    BandLimitedBuffer main_, fds_out_;
    Apu apu_;
    std::unique_ptr<Vrc6> vrc6_;
    std::unique_ptr<Vrc7> vrc7_;
    std::unique_ptr<Fds> fds_;
    std::unique_ptr<Mmc5> mmc5_;
    std::unique_ptr<Namco106> n106_;
    std::unique_ptr<Fme7> fme7_;
    BankSwitch bank_switch_;
    Filter fds_low_pass_, high_pass_, low_pass_;
    int64_t frame_start_ = 0, frames_ = 0;
    long clipped_ = 0;
    std::vector<float> mixed_, fds_samples_;
};

} // namespace velmoc
