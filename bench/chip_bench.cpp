// Times the chips' emulation: three minutes of busy writes to every channel
// of every chip (new notes, volumes every frame, fast noise, a looping DMC
// sample, eight namco106 channels, all six VRC7 channels), rendered at
// 44.1 kHz, against real time.
//   chip_bench [SECONDS [CHIP_BITS]]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "play/chip_renderer.h"

namespace {

using velmoc::FrameWrites;

// A small generator of the bench's notes, the same every run.
struct Random {
    uint32_t state = 12345;
    int next(int n) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat soonest (the lowest merely alternates), so eight
        // are dropped. The result lies in 0 to n - 1; n must be positive.
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    }
};

// Makes the register writes of one frame at a time. Frames have to be asked for in order from 0:
// only frame 0 sets the chips up, and the generator's state runs on from frame to frame.
class Score {
  public:
    FrameWrites frame(int f) {
        writes_.clear();
        cycle_ = 200;
        if (f == 0) {
            start();
        }
        apu(f);
        vrc6(f);
        vrc7(f);
        fds(f);
        mmc5(f);
        n106(f);
        fme7(f);
        return writes_;
    }

  private:
    // Stamps the write with the current cycle and then moves on by gap, so a frame's writes stay
    // in time order. Only the low eight bits of value are kept.
    void put(uint16_t address, int value, uint32_t gap = 12) {
        writes_.push_back({cycle_, address, static_cast<uint8_t>(value)});
        cycle_ += gap;
    }
    // Selects the register, then writes its data; the longer gap follows the data, which the chip
    // takes longer to accept.
    void vrc7Reg(int reg, int value) {
        put(0x9010, reg, 12);
        put(0x9030, value, 48);
    }
    void start() {
        put(0x4015, 0x1F);
        put(0x4010, 0x4F); // looping, the fastest rate
        put(0x4012, 0);
        put(0x4013, 0xFF);
        put(0x4015, 0x1F);
        // Bit 7 opens the wave table for writing and has to be cleared again before the wave
        // plays. Entries are six bits wide, hence the mask: entry 10 is 70 & 63 = 6.
        put(0x4089, 0x80);
        for (int i = 0; i < 64; ++i) {
            put(static_cast<uint16_t>(0x4040 + i), (i * 7) & 63, 4);
        }
        put(0x4089, 0x00);
        // The modulation table accepts entries only while bit 7 halts the modulator; the later
        // write of 0 to the same register sets it going.
        put(0x4087, 0x80);
        for (int i = 0; i < 32; ++i) {
            put(0x4088, i % 8, 4);
        }
        put(0x4084, 0x80 | 8);
        put(0x4086, 20);
        put(0x4087, 0);
        put(0x5015, 0x03);
        // Address 0 with bit 7 for auto-increment: the 64 bytes fill 0x00 to 0x3F, just below the
        // channel registers that n106() writes.
        put(0xF800, 0x80);
        for (int i = 0; i < 64; ++i) {
            put(0x4800, rng_.next(256), 4);
        }
        put(0xC000, 7);
        put(0xE000, 0x30); // tones on, noise on C
        // Envelope period, then a shape that keeps rising and falling; fme7() makes channel 1
        // follow it.
        put(0xC000, 11);
        put(0xE000, 0x40);
        put(0xC000, 13);
        put(0xE000, 0x0E);
    }
    void apu(int f) {
        for (int ch = 0; ch < 2; ++ch) {
            const auto base = static_cast<uint16_t>(0x4000 + 4 * ch);
            // Duty in the top two bits, constant volume without length limit in 0x30, volume
            // below. Frame 5 gives 0x40 | 0x30 | 10 = 0x7A.
            put(base, (f % 4) << 6 | 0x30 | (15 - f % 16));
            if (f % 8 == ch) {
                const int t = 100 + rng_.next(1400);
                // Sweep off but with its negate bit set: otherwise the sweep unit's target for a
                // period of 1100 would be 2200, past the 2047 limit, and would mute the note.
                put(base + 1, 0x08);
                put(base + 2, t & 0xFF);
                put(base + 3, t >> 8);
            }
        }
        if (f % 8 == 2) {
            const int t = 50 + rng_.next(750);
            put(0x4008, 0xFF);
            put(0x400A, t & 0xFF);
            put(0x400B, t >> 8);
        }
        put(0x400C, 0x30 | (15 - f % 16));
        if (f % 4 == 3) {
            put(0x400E, rng_.next(2) << 7 | rng_.next(16));
            put(0x400F, 0);
        }
    }
    void vrc6(int f) {
        for (int ch = 0; ch < 3; ++ch) {
            const auto base = static_cast<uint16_t>(0x9000 + 0x1000 * ch);
            // The sawtooth's rate runs from 20 to 41; its six additions reach at most 246, so the
            // eight-bit accumulator never wraps.
            put(base, ch == 2 ? 20 + f % 22 : (f % 8) << 4 | (15 - f % 16));
            if (f % 8 == 4 + ch % 4) {
                const int t = 100 + rng_.next(1900);
                put(base + 1, t & 0xFF);
                // Bit 7 enables the channel; t stays below 2000, so its high part is at most 7 and
                // leaves that bit alone.
                put(base + 2, 0x80 | t >> 8);
            }
        }
    }
    void vrc7(int f) {
        const int ch = f % 6;
        const int fnum = 200 + rng_.next(300);
        vrc7Reg(0x30 + ch, (1 + f % 15) << 4 | f % 4);
        vrc7Reg(0x10 + ch, fnum & 0xFF);
        // Key off first, then on with bit 4: a note starts only on that change. fnum stays below
        // 500, so its ninth bit fits under the octave.
        vrc7Reg(0x20 + ch, 0x00 | 4 << 1 | fnum >> 8);
        vrc7Reg(0x20 + ch, 0x10 | (3 + rng_.next(3)) << 1 | fnum >> 8);
        // Also changes instrument and volume on the channel three further on, while its earlier
        // note may still sound.
        vrc7Reg(0x30 + (ch + 3) % 6, (1 + f % 15) << 4 | (f / 6) % 8);
    }
    void fds(int f) {
        put(0x4080, 0x80 | (32 - f % 32));
        if (f % 8 == 5) {
            const int p = 300 + rng_.next(2000);
            put(0x4082, p & 0xFF);
            put(0x4083, p >> 8);
        }
    }
    void mmc5(int f) {
        for (int ch = 0; ch < 2; ++ch) {
            const auto base = static_cast<uint16_t>(0x5000 + 4 * ch);
            put(base, (f % 4) << 6 | 0x30 | (15 - f % 16));
            if (f % 8 == 6 + ch) {
                const int t = 100 + rng_.next(1400);
                put(base + 2, t & 0xFF);
                put(base + 3, t >> 8);
            }
        }
    }
    void n106(int f) {
        for (int ch = 0; ch < 8; ++ch) {
            const int freq = 2000 + rng_.next(60000);
            // Each channel has eight registers from 0x40 + 8 * ch; auto-increment carries the
            // eight data writes through them, so their order matters.
            put(0xF800, 0x80 | (0x40 + 8 * ch));
            put(0x4800, freq & 0xFF);
            put(0x4800, 0);
            put(0x4800, freq >> 8);
            put(0x4800, 0);
            // The length field counts down from 256: 0xE0 means 32 samples. The low two bits, the
            // top of the frequency, stay 0.
            put(0x4800, 0xE0);
            put(0x4800, 0);
            put(0x4800, (ch * 16) & 0x7F);
            // Only the last channel's volume register holds the channel count; 0x70 there turns on
            // all eight.
            put(0x4800, (ch == 7 ? 0x70 : 0) | (15 - (f + ch) % 16));
        }
    }
    void fme7(int f) {
        for (int ch = 0; ch < 3; ++ch) {
            put(0xC000, 8 + ch);
            // Bit 4 hands channel 1's volume to the envelope; the others fade from 15 to 0 over 16
            // frames.
            put(0xE000, ch == 1 ? 0x10 : 15 - f % 16);
            if (f % 8 == ch) {
                const int p = 50 + rng_.next(1500);
                put(0xC000, 2 * ch);
                put(0xE000, p & 0xFF);
                put(0xC000, 2 * ch + 1);
                put(0xE000, p >> 8);
            }
        }
        if (f % 16 == 0) {
            put(0xC000, 6);
            put(0xE000, rng_.next(32));
        }
    }

    FrameWrites writes_;
    uint32_t cycle_ = 0;
    Random rng_;
};

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 180.0;
    const int frames = static_cast<int>(velmoc::framesWithin(seconds));
    // atoi() reads decimal only: all six low bits are given as 63, while "0x3F" would yield 0.
    const int chips = argc > 2 ? std::atoi(argv[2]) : 0x3F;
    velmoc::ChipRenderer renderer(chips);
    Random bytes;
    renderer.setSampleReader([&bytes](uint16_t) { return static_cast<uint8_t>(bytes.next(256)); });
    Score score;
    std::vector<FrameWrites> script;
    // The whole script is made before the clock starts, so that only rendering is timed; the
    // reserve above likewise keeps buffer growth out of the measurement.
    for (int f = 0; f < frames; ++f) {
        script.push_back(score.frame(f));
    }
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(seconds * velmoc::SAMPLE_RATE) + 1000);
    const auto start = std::chrono::steady_clock::now();
    for (const FrameWrites& w : script) {
        renderer.renderFrame(w, out);
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Counted from the samples really made, one per moment of sound, rather than from the seconds
    // asked for.
    const double audio = static_cast<double>(out.size()) / velmoc::SAMPLE_RATE;
    std::printf("chips: %.1f s of sound (%d frames, every chip busy) in %.3f s: %.0f x real time; "
                "%ld samples limited, %ld VRC7 writes dropped\n",
                audio, frames, took, audio / took, renderer.clippedSamples(),
                renderer.droppedWrites());
    return 0;
}
