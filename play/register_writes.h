// The one interface between the model of the sound driver and what comes
// after it (the chips' emulation, a printed list, a second driver to compare
// with): every write the driver makes to a sound register, frame by frame,
// each at its CPU cycle within the frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace velmoc {

// The console's CPU clock in Hz (NTSC: the master clock 21.477272 MHz / 12).
constexpr double CPU_CLOCK_HZ = 21477272.0 / 12.0;
// CPU cycles of one video frame; the driver runs once a frame.
constexpr double CPU_CYCLES_PER_FRAME = 29780.5;

// The CPU cycle at which frame `frame` starts, counted from frame 0's start:
// frames last 29,780 and 29,781 whole cycles in turn.
inline int64_t frameStartCycle(int64_t frame) {
    return static_cast<int64_t>(static_cast<double>(frame) * CPU_CYCLES_PER_FRAME);
}

// How many frames start within the first `seconds` (60.0988 a second).
inline int64_t framesWithin(double seconds) {
    return static_cast<int64_t>(std::ceil(seconds * CPU_CLOCK_HZ / CPU_CYCLES_PER_FRAME));
}

// One write to a sound register.
struct RegisterWrite {
    uint32_t cycle;   // CPU cycles after the frame's start, below CPU_CYCLES_PER_FRAME
    uint16_t address; // the CPU address written ($4000-$4017, $4040-$408A, $9000-..., $5000-...)
    uint8_t value;
};

inline bool operator==(const RegisterWrite& a, const RegisterWrite& b) {
    return a.cycle == b.cycle && a.address == b.address && a.value == b.value;
}

// The writes of one frame, in the order they are made (cycles never go back).
using FrameWrites = std::vector<RegisterWrite>;

} // namespace velmoc
