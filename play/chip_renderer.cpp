/*
 * Runs the chips from one frame's register writes and turns their output into 16-bit samples.
 * renderFrame brings the chips up to each write's cycle, applies the write, then runs them to the
 * frame's end, where output reads the buffers, filters, scales and limits. The FDS plays into a
 * buffer of its own because it passes an extra low-pass before joining the rest. Frames must come
 * in order, since the chips, buffers and filters carry their state from one to the next until
 * reset.
 */
#include "play/chip_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "play/chip_levels.h"
#include "play/chip_registers.h"
#include "play/fds.h"
#include "play/fme7.h"
#include "play/mmc5.h"
#include "play/namco106.h"
#include "play/vrc6.h"
#include "play/vrc7.h"

namespace velmoc {
namespace {

// The Famicom's output stage, and the FDS's own low-pass on the RAM adapter.
constexpr double HIGH_PASS_HZ = 37.0;
constexpr double LOW_PASS_HZ = 14000.0;
constexpr double FDS_LOW_PASS_HZ = 2000.0;

} // namespace

ChipRenderer::Filter ChipRenderer::Filter::lowPass(double corner, double rate) {
    // The tangent places the corner exactly at this sample rate. b0 + b1 equals 1 + a1, so a
    // constant input passes at its full height.
    const double w = std::tan(std::numbers::pi * corner / rate);
    Filter f;
    f.b0 = f.b1 = w / (1 + w);
    f.a1 = (w - 1) / (w + 1);
    return f;
}

ChipRenderer::Filter ChipRenderer::Filter::highPass(double corner, double rate) {
    const double w = std::tan(std::numbers::pi * corner / rate);
    Filter f;
    // b0 and b1 cancel, so a constant input dies away to zero.
    f.b0 = 1 / (1 + w);
    f.b1 = -f.b0;
    f.a1 = (w - 1) / (w + 1);
    return f;
}

// The buffers are built before the chips that are handed them.
ChipRenderer::ChipRenderer(int chips, int sample_rate)
    : sample_rate_(sample_rate), main_(sample_rate, CPU_CLOCK_HZ),
      fds_out_(sample_rate, CPU_CLOCK_HZ), apu_(main_, CHIP_GAINS.apu) {
    if ((chips & CHIP_VRC6) != 0) {
        vrc6_ = std::make_unique<Vrc6>(main_, CHIP_GAINS.vrc6);
    }
    if ((chips & CHIP_VRC7) != 0) {
        vrc7_ = std::make_unique<Vrc7>(main_, CHIP_GAINS.vrc7);
    }
    if ((chips & CHIP_FDS) != 0) {
        fds_ = std::make_unique<Fds>(fds_out_, CHIP_GAINS.fds);
    }
    if ((chips & CHIP_MMC5) != 0) {
        mmc5_ = std::make_unique<Mmc5>(main_, CHIP_GAINS.mmc5_pulse, CHIP_GAINS.mmc5_pcm);
    }
    if ((chips & CHIP_N106) != 0) {
        n106_ = std::make_unique<Namco106>(main_, CHIP_GAINS.n106);
    }
    if ((chips & CHIP_FME7) != 0) {
        fme7_ = std::make_unique<Fme7>(main_, CHIP_GAINS.fme7);
    }
    reset();
}

// Defined here, where the chips' types are complete, as the unique_ptr members need to delete
// them.
ChipRenderer::~ChipRenderer() = default;

// The buffers are cleared before the chips reset, as clearing them later would wipe any level a
// chip had preset, and the high-pass starts from that level. The bank switch handler stays in
// place.
void ChipRenderer::reset() {
    main_.clear();
    fds_out_.clear();
    apu_.reset();
    forEachChip([](auto& chip) { chip.reset(); });
    fds_low_pass_ = Filter::lowPass(FDS_LOW_PASS_HZ, sample_rate_);
    high_pass_ = Filter::highPass(HIGH_PASS_HZ, sample_rate_);
    low_pass_ = Filter::lowPass(LOW_PASS_HZ, sample_rate_);
    // The levels that the chips hold from power-on have passed the high-pass long ago.
    high_pass_.x1 = main_.level();
    frame_start_ = 0;
    frames_ = 0;
    clipped_ = 0;
}

void ChipRenderer::setSampleReader(SampleReader reader) {
    apu_.setSampleReader(std::move(reader));
}

long ChipRenderer::droppedWrites() const {
    return vrc7_ ? vrc7_->dropped() : 0;
}

int64_t ChipRenderer::samplesAfter(int64_t frames, int sample_rate) {
    // The same rounding as the buffers' own read, so the total matches what the frames append.
    return BandLimitedBuffer::samplesBefore(frameStartCycle(frames),
                                            static_cast<double>(sample_rate) / CPU_CLOCK_HZ);
}

void ChipRenderer::runTo(int64_t cycle) {
    apu_.run(cycle);
    forEachChip([cycle](auto& chip) { chip.run(cycle); });
}

// Each chip takes the writes to its own addresses (those of the NSF layout),
// and the bank registers of the samples' windows are handed on.
void ChipRenderer::write(int64_t cycle, uint16_t address, uint8_t value) {
    // $4014 and $4016 are left out and fall through to the expansions.
    if ((address >= 0x4000 && address <= 0x4013) || address == 0x4015 || address == 0x4017) {
        apu_.write(cycle, address, value);
        return;
    }
    // These addresses end here even without a handler, so no expansion sees them.
    if (address >= SAMPLE_BANK_REGISTER && address < SAMPLE_BANK_REGISTER + SAMPLE_BANK_WINDOWS) {
        if (bank_switch_) {
            bank_switch_(address - SAMPLE_BANK_REGISTER, value);
        }
        return;
    }
    forEachChip([&](auto& chip) { chip.write(cycle, address, value); });
}

void ChipRenderer::renderFrame(const FrameWrites& writes, std::vector<int16_t>& out) {
    const int64_t length = frameStartCycle(frames_ + 1) - frameStartCycle(frames_);
    // The cycle the chips have reached, which must not go back. In a frame that starts at 1000,
    // writes at cycles 120 and then 100 both land at 1120.
    int64_t now = frame_start_;
    for (const RegisterWrite& w : writes) {
        // A write is never before the one ahead of it nor past the frame's end.
        const int64_t at = std::max(now, frame_start_ + std::min<int64_t>(w.cycle, length));
        runTo(at);
        write(at, w.address, w.value);
        now = at;
    }
    // Moved on before output, which reads the buffers up to frame_start_; the chips must have run
    // that far or their late steps would miss the samples.
    frame_start_ += length;
    ++frames_;
    runTo(frame_start_);
    output(out);
}

void ChipRenderer::output(std::vector<int16_t>& out) {
    mixed_.clear();
    fds_samples_.clear();
    // Both buffers share one ratio and are cleared and read together, so they give equally many
    // samples and one index serves both.
    main_.read(frame_start_, mixed_);
    fds_out_.read(frame_start_, fds_samples_);
    const double scale = CHIP_GAINS.master * 32767.0;
    for (size_t i = 0; i < mixed_.size(); ++i) {
        // The filters remember the last sample, so each runs exactly once per sample, in order.
        const double x = mixed_[i] + fds_low_pass_(fds_samples_[i]);
        // The scale is 1.5 x 32767 = 49150.5: a filtered level of 0.5 becomes 24575, while 0.7
        // becomes 34405, counts as clipped and is limited to 32767.
        const double y = std::round(low_pass_(high_pass_(x)) * scale);
        if (y > 32767.0 || y < -32768.0) {
            ++clipped_;
        }
        out.push_back(static_cast<int16_t>(std::clamp(y, -32768.0, 32767.0)));
    }
}

} // namespace velmoc
