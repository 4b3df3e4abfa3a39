// The FDS's sound: the 64-step wavetable with its volume envelope and the
// modulation unit (a 32-entry table of steps of a counter that bends the
// pitch, under its own envelope), ticked every 16 CPU cycles.
#pragma once

#include <array>
#include <cstdint>

#include "play/band_limited.h"

namespace velmoc {

class Fds {
  public:
    Fds(BandLimitedBuffer& buffer, double gain);
    // As the BIOS leaves the chip: sound registers on, envelope speed $E8.
    void reset();
    void run(int64_t until);
    // A write at cycle `now`; addresses other than $4023 and $4040-$408A are ignored.
    void write(int64_t now, uint16_t address, uint8_t value);

  private:
    struct Envelope {
        bool off = true, up = false;
        int speed = 0, gain = 0;
        int64_t next = 0;

        // $4080 or $4084; the envelope's tick timer starts again.
        void write(uint8_t value);
        void tick() {
            if (up && gain < 32) {
                ++gain;
            } else if (!up && gain > 0) {
                --gain;
            }
        }
    };

    int64_t envelopePeriod(const Envelope& e) const {
        return 8 * (static_cast<int64_t>(s_.speed) + 1) * (e.speed + 1);
    }
    void tick(int64_t now);
    void stepModulation();
    int modulatedPitch() const;
    float level() const;

    // Everything the chip holds, as the BIOS leaves it.
    struct State {
        bool enabled = true; // $4023 bit 1
        std::array<uint8_t, 64> wave{};
        bool wave_write = false;
        int master = 0;
        int pitch = 0;
        bool halt = false, envelopes_off = false;
        uint32_t wave_accumulator = 0;
        int position = 0, latched_gain = 0;
        Envelope volume, depth;
        int mod_freq = 0;
        bool mod_halt = false, mod_force = false;
        uint32_t mod_accumulator = 0;
        int mod_counter = 0;  // -64 to 63
        int mod_position = 0; // 0-63; each table entry serves two steps
        std::array<uint8_t, 32> mod_table{};
        int bent_pitch = -1; // the modulated pitch, -1 when it must be worked out again
        int speed = 0xE8;    // $408A
        int64_t next_tick = 0;
        float held = 0.0f; // the output while the wave RAM is open for writing
    };

    StepOutput out_;
    double gain_;
    State s_;
};

} // namespace velmoc
