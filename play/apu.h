// The 2A03's sound: two pulses, the triangle, the noise and the DMC with the
// frame counter that clocks their envelopes, sweeps and lengths, mixed by the
// chip's nonlinear DAC into band-limited steps.
#pragma once

#include <cstdint>
#include <functional>

#include "play/apu_units.h"
#include "play/band_limited.h"

namespace velmoc {

// Reads the byte at a CPU address ($8000-$FFFF) for the DMC, as the
// cartridge maps it at that moment.
using SampleReader = std::function<uint8_t(uint16_t address)>;

class Apu {
  public:
    Apu(BandLimitedBuffer& buffer, double gain);
    // The state after power-on, at cycle 0.
    void reset();
    void setSampleReader(SampleReader reader) { reader_ = std::move(reader); }
    // Runs the chip up to absolute CPU cycle `until`.
    void run(int64_t until);
    // A write to $4000-$4017 at cycle `now` (the chip has run up to it).
    void write(int64_t now, uint16_t address, uint8_t value);

  private:
    struct Triangle {
        apu::LengthCounter length;
        int period = 0, step = 0;
        int linear = 0, reload_value = 0;
        bool control = false, reload = false;
        int64_t next = 1;

        bool running() const { return linear > 0 && length.value > 0; }
        // Periods below 2 are ultrasonic: the console's filters leave their mean.
        double output() const { return running() && period < 2 ? 7.5 : apu::TRIANGLE_STEPS[step]; }
        bool clocks() const { return running() && period >= 2; }
        void clock() {
            step = (step + 1) & 31;
            next += period + 1;
        }
        void skipTo(int64_t cycle);
        void quarterFrame();
    };
    struct Noise {
        apu::Envelope envelope;
        apu::LengthCounter length;
        bool short_mode = false;
        int period = apu::NOISE_PERIODS[0];
        uint16_t lfsr = 1;
        int64_t next = apu::NOISE_PERIODS[0];

        int output() const { return length.value > 0 && (lfsr & 1) == 0 ? envelope.volume() : 0; }
        bool silent() const { return length.value == 0 || envelope.volume() == 0; }
        void clock() {
            const int feedback = (lfsr ^ (lfsr >> (short_mode ? 6 : 1))) & 1;
            lfsr = static_cast<uint16_t>((lfsr >> 1) | (feedback << 14));
            next += period;
        }
        void skipTo(int64_t cycle) {
            while (next < cycle) {
                clock();
            }
        }
    };
    struct Dmc {
        bool irq = false, loop = false;
        int rate = apu::DMC_RATES[0];
        int level = 0;
        uint16_t start = 0xC000, address = 0xC000;
        int sample_length = 1, remaining = 0;
        uint8_t shift = 0, buffer = 0;
        bool buffered = false, silence = true;
        int bits = 8;
        int64_t next = apu::DMC_RATES[0];

        // The level can still change without a write.
        bool active() const { return !silence || buffered || remaining > 0; }
        void clock(const SampleReader& reader);
        void fetch(const SampleReader& reader);
        void restart() {
            address = start;
            remaining = sample_length;
        }
        void skipTo(int64_t cycle);
    };

    void runChannels(int64_t until);
    void frameStep();
    void quarterFrame();
    void halfFrame();
    void writeStatus(uint8_t value);
    void writeFrameCounter(int64_t now, uint8_t value);
    float mix();

    // The mixer's last inputs and outputs.
    struct Mixed {
        int pulses = 0, noise = 0, dmc = 0;
        double triangle = 0, pulse_out = 0, tnd_out = 0;
    };

    StepOutput out_;
    double gain_;
    Mixed mixed_;
    SampleReader reader_;
    apu::Pulse pulse1_{true, true}, pulse2_{true, false};
    Triangle triangle_;
    Noise noise_;
    Dmc dmc_;
    // The frame counter: the cycle its sequence started, its mode, the step due next.
    int64_t sequence_start_ = 0;
    bool five_step_ = false;
    int frame_step_ = 0;
};

} // namespace velmoc
