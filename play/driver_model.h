// The model of the sound driver: every frame it runs each played track's
// byte-code (TrackPlayer) and makes the writes to the chips' registers that
// the driver makes, each at its CPU cycle within the frame. The writes are
// the one thing handed on to the chips' emulation and to the printed list.
//
// What the driver does where the byte-code does not say, chosen here (a 6502
// driver of the project's own is to make the same writes, write for write):
//
// Timing
// - The driver runs once a frame. Its first write of a frame is at cycle
//   FIRST_WRITE_CYCLE, and each write takes WRITE_CYCLES until the next one;
//   after a write to the VRC7's data port $9030 the next write waits
//   VRC7_DATA_WAIT cycles (the chip's own need; its address port needs only
//   6, less than WRITE_CYCLES). A frame whose writes would pass the frame's
//   end makes the rest at LAST_WRITE_CYCLE, in order.
// - The first frame begins with the start-up writes: $4015 = $0f (the
//   length counters of the pulses, triangle and noise on), $4017 = $40;
//   VRC6 $9003 = $00; FDS $4023 = $83, $408a = $e8, $4084 = $80 and
//   $4087 = $80 (modulation off); MMC5 $5015 = $03; namco106 RAM $7f =
//   (channels - 1) × 16; with bank-switched samples $5ffc-$5fff = 4 to 7
//   (banks 2 and 3, the samples' first page). $E000, which the FME7 takes
//   as its data port, is written for no other chip.
// - Then the tracks in track order (A to b), each its "y" writes in the
//   order met, then its channel's registers in the order listed below.
//
// What is written
// - A register is written when the value the driver wants differs from the
//   one it last wrote there (all are unwritten at the start); the writes
//   that restart something are made at every key on: $4003/$4007 and
//   $5003/$5007 (phase), $400b (the triangle's linear counter), $400f
//   (noise envelope), the sample's start, the FME7's envelope shape, the
//   FDS's "EH" and "MH" (below), and the VRC7's key (off first when it was
//   on). "y" writes are made as given
//   and leave the driver's record of its own writes as it was.
// - While no key is held only the silencing register is written (volume 0,
//   the triangle's linear counter 0, the VRC7's key off); the sequences rest.
// - Volumes: a direct volume or envelope value, at most the channel's top
//   (15; the VRC6 saw's rate 42, the FDS gain 63); before any volume the
//   channel's full level (15, the saw 31, the FDS 32). The triangle sounds
//   at full level unless the volume is 0. The VRC7 takes 15 - volume.
// - Tones: the pulses' duty (2A03 and MMC5 0-3, VRC6 0-7; 2 before any
//   tone), the FDS and namco106 wave number, the VRC7 tone ("@OPn" when
//   defined, loaded into the custom instrument; otherwise ROM instrument
//   n & 15), the FME7 mixer (0 square, 1 noise, 2 both, 3 neither); the
//   noise, triangle and samples have none. Waves are 0 before any tone.
// - Pitch: every note code is tuned to equal temperament from o4 a = 440 Hz
//   (codes 13 to 15 are o1 a, a+, b), and each chip's register value is the
//   nearest to that frequency by its own formula (chip_registers.h), within
//   its range; the VRC7 takes the lowest block whose F-number fits nine
//   bits. "@n" gives the register value itself (the VRC7's F-number in bits
//   0-8, the block in bits 9-10). Detune, pitch envelope and LFO add whole
//   steps of that register, a positive value lowering the pitch (a longer
//   period, a smaller frequency value or F-number); the noise takes none.
// - The LFO ("@MP" delay, speed, depth): after `delay` frames from the key
//   on, depth × p / speed (cut towards 0) for the triangle position p that
//   climbs 0 to speed, falls to -speed and climbs back, one step a frame.
// - Sweep ("s"): the byte goes to $4001/$4005 of tracks A and B; while it
//   is on (enable and shift set) the key on writes it again with the period
//   and the hardware moves the period for the rest of the note. The other
//   channels have no sweep unit and ignore it.
// - Noise: $400e takes "N"'s bit 0 as the short mode and the low four bits
//   of the note code plus the note envelope as the period index.
// - Samples: a note plays the row octave × 12 + semitone of its code ("@n"
//   plays none):
//   $4015 = $0f, $4010 = rate and loop (the interrupt bit off), $4011 the
//   start level (unless 255), $4012, $4013, $4015 = $1f; bank-switched
//   samples first map their page at $5ffc-$5fff. A rest under
//   "#DPCM-RESTSTOP" writes $4015 = $0f.
// - VRC6: volume and duty at $9000/$a000, the saw's rate at $b000; the
//   enable bit stays set with the period.
// - VRC7: the tone's custom bytes ($00-$07), $3x instrument and volume,
//   $1x F-number, $2x key, block and F-number bit 8 (no channel sustain).
// - namco106: track P is the top channel ($78-$7f), each next track the 8
//   bytes below; its wave's bytes are written where the wave lies, then
//   frequency, length (256 - samples) and wave address, then the volume.
//   Every byte is one address write to $f800 and one data write to $4800
//   (no auto-increment, which sample fetches could disturb). A tone without
//   a wave plays 32 samples from address 0.
// - FME7: the mixer, "W" as the noise period ($06), "M" as the envelope
//   period's high byte ($0c, with $0b = 0), the tone period, then the
//   volume; volumes 16 to 31 hand the volume to the envelope (bit 4) with
//   the shape volume - 16.
// - FDS: a wave is loaded when the tone names another than the one in the
//   wave RAM ($4089 = $80, the 64 values to $4040-$407f, $4089 = $00); then
//   the pitch, then $4080: $80 + gain, or "EH"'s byte (at a key on first
//   the gain its ramp starts from: 0 going up, 32 going down). "MH" starts,
//   `delay` frames (its first value) after each key on, the effect row's
//   writes ($4084, $4085, $4087, the "@MW" table to $4088 32 times, $4086,
//   $4087); a new key on, another "MH" or "MHOF" stops it ($4084 = $80,
//   $4087 = $80) first.
// - Not written: panning, "FS", "FF", and "M", "W" and "N" on the channels
//   not named above; track F writes only its "y".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "play/asm_image.h"
#include "play/chip_registers.h"
#include "play/playback.h"
#include "play/register_writes.h"

namespace velmoc {

constexpr uint32_t FIRST_WRITE_CYCLE = 24;
constexpr uint32_t WRITE_CYCLES = 12;
constexpr uint32_t LAST_WRITE_CYCLE = 29780; // the last whole cycle of a frame
static_assert(VRC7_SELECT_WAIT <= WRITE_CYCLES);

class DriverModel {
  public:
    // Plays the tracks of `song` named in `tracks` (bit i for track i); the
    // others are not run. `image` and `song` must outlive the model.
    DriverModel(const AsmImage& image, const SongData& song, uint32_t tracks);
    // The writes of the next frame (the first is frame 0).
    FrameWrites nextFrame();
    // The frames made so far.
    long frames() const { return frames_; }
    // The problems that stopped tracks so far, one line each.
    std::vector<std::string> problems() const;

  private:
    void emit(uint16_t address, int value);
    void put(uint16_t address, int value);
    void set(uint16_t address, int value);
    void setVrc7(int reg, int value);
    void setFme7(int reg, int value, bool always);
    void setNamco(int address, int value);
    void startUp();
    void channel(int track, const ChannelFrame& c);
    void pulse(const ChannelFrame& c, uint16_t base, int sweep_unit);
    void triangle(const ChannelFrame& c);
    void noise(const ChannelFrame& c);
    void sample(const ChannelFrame& c);
    void vrc6Pulse(const ChannelFrame& c, uint16_t base);
    void vrc6Saw(const ChannelFrame& c);
    void vrc7(const ChannelFrame& c, int ch);
    void namco(const ChannelFrame& c, int ch);
    void fme7(const ChannelFrame& c, int ch);
    void fds(const ChannelFrame& c);
    void fdsModulation(const ChannelFrame& c);
    void stopFdsModulation();

    const SongData& song_;
    std::vector<TrackPlayer> players_;
    long frames_ = 0;
    FrameWrites writes_;
    uint32_t next_cycle_ = FIRST_WRITE_CYCLE;
    // What the driver last wrote, -1 where it has not written.
    std::vector<int> cpu_, vrc7_, fme7_, namco_;
    bool samples_banked_ = false;
    std::array<bool, 2> swept_{}; // a note of pulse A or B swept its period
    std::array<int, 3> fme7_modes_{};
    int fds_wave_ = -1;   // the wave in the wave RAM
    int fds_effect_ = -1; // the "MH" in force
    bool fds_mod_pending_ = false, fds_mod_running_ = false;
};

// The byte that the sample channel reads at `address` ($c000-$ffff) while
// the four 4 KB windows hold the banks `windows` (the values last written to
// $5ffc-$5fff; 4, 5, 6 and 7 before any): bank b is the half b & 1 of the
// 8 KB bank b / 2 of `image`. -1 where nothing was written.
int sampleByte(const AsmImage& image, const std::array<int, SAMPLE_BANK_WINDOWS>& windows,
               int address);

} // namespace velmoc
