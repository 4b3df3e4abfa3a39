// The console as the sound driver sees it, for the tests: RAM at
// $0000-$07FF, WRAM at $6000-$7FFF, the image's 4 KB banks in the eight
// windows of $8000-$FFFF switched through $5FF8-$5FFF, and every other
// write (the sound registers, and the WRAM outside the driver's own part)
// logged with its cycle. A DriverRun runs the
// driver's INIT and PLAY on it and stops at each call of chip_update, where
// the track player's channel frame can be read.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "play/driver_image.h"
#include "tests/cpu6502/cpu6502.h"

namespace velmoc::drivertest {

// The addresses of the driver's exported labels (ld65 -Ln).
class DriverLabels {
  public:
    // False when `path` cannot be read.
    bool read(const std::string& path);
    bool has(const std::string& name) const { return addresses_.count(name) != 0; }
    // Throws when the label is missing.
    uint16_t at(const std::string& name) const;
    // The routines of the driver's code: every label at $8000 or above that
    // is not a cheap local (ca65 -g puts them all in the file), by address.
    const std::map<uint16_t, std::string>& routines() const { return routines_; }

  private:
    std::map<std::string, uint16_t> addresses_;
    std::map<uint16_t, std::string> routines_;
};

// The cycles of PLAY calls counted by the address of each instruction, and
// summed by routine for a print.
class Profile {
  public:
    Profile() : cycles_(0x10000, 0) {}
    void add(uint16_t pc, int cycles) { cycles_[pc] += cycles; }
    void clear() { std::fill(cycles_.begin(), cycles_.end(), 0); }
    // The routines with their cycles, the most first, one a line.
    std::string text(const DriverLabels& labels) const;

  private:
    std::vector<int64_t> cycles_;
};

// A write the driver made outside its RAM.
struct LoggedWrite {
    int64_t cycle = 0;
    uint16_t address = 0;
    uint8_t value = 0;
    bool from_chips = false; // made inside chip_start_up or chip_update
};

// Whether a write switches one of the code's bank windows ($5FF8-$5FFB),
// which the driver model does not list.
constexpr bool isCodeBankWrite(uint16_t a) {
    return a >= BANK_WINDOW_REGISTER && a < BANK_WINDOW_REGISTER + 4;
}

class Console : public cpu6502::Bus {
  public:
    // `own_first` to `own_end` (exclusive): the work RAM the driver keeps its
    // state in, whose writes are not logged.
    Console(const DriverImage& image, uint16_t own_first, uint16_t own_end);
    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value, int64_t cycle) override;

    uint8_t ram(uint16_t address) const { return ram_[address & 0x7ff]; }
    std::vector<LoggedWrite>& writes() { return writes_; }
    bool in_chips = false; // the writes now made are the chip writers'

  private:
    const DriverImage& image_;
    uint16_t own_first_, own_end_;
    std::array<uint8_t, BANK_WINDOWS> windows_;
    std::array<uint8_t, 0x800> ram_{};
    std::array<uint8_t, 0x2000> wram_{};
    std::vector<LoggedWrite> writes_;
};

// The bits of the channel frame's cf_flags and cf_flags2, as in
// driver/interface.inc.
enum FrameFlag : uint8_t {
    CF_KEYED = 0x01,
    CF_KEY_ON = 0x02,
    CF_SAMPLE_STOP = 0x04,
    CF_RAW = 0x08,
    CF_VOLUME = 0x10,
    CF_TONE = 0x20,
    CF_HW_ENV = 0x40,
    CF_EFFECT = 0x80,
};
enum FrameFlag2 : uint8_t { CF2_DRIVER_M = 0x01, CF2_DRIVER_W = 0x02 };

// The channel frame that the track player left for one track, as in
// driver/interface.inc.
struct FrameRam {
    uint8_t flags, flags2, note, arp, raw_lo, raw_hi, offset_lo, offset_hi, volume, hw_env, tone,
        mode, sweep, effect, driver_m, driver_w, since_lo, since_hi;
};

class DriverRun {
  public:
    DriverRun(const DriverImage& image, const DriverLabels& labels);
    void init();
    // One PLAY; `at_update(track)` runs at each `jsr chip_update`, before
    // the chip writers. Returns the cycles of the call.
    int64_t play(const std::function<void(int track)>& at_update);
    FrameRam frame(int track) const;
    Console& console() { return console_; }
    // Counts the cycles of each instruction into `profile` (none: nullptr).
    void profile(Profile* profile) { profile_ = profile; }

  private:
    int64_t run(uint16_t address, const std::function<void(int track)>& at_update);

    Console console_;
    cpu6502::Cpu6502 cpu_;
    const DriverLabels& labels_;
    uint16_t init_, play_, start_up_, update_;
    std::map<std::string, uint16_t> fields_;
    Profile* profile_ = nullptr;
};

} // namespace velmoc::drivertest
