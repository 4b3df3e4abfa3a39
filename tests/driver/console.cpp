/*
 * Runs the sound driver's 6502 code on a simulated console and records what it writes to the
 * hardware. The label file supplies the entry points and frame addresses, so it is read before a
 * DriverRun is built. The CPU reads and writes through Console, whose RAM and bank windows last
 * from one call to the next, so play works on what init left.
 */
#include "tests/driver/console.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace velmoc::drivertest {

namespace {

constexpr uint16_t RAM_END = 0x0800;
constexpr uint16_t WRAM = 0x6000;
constexpr uint16_t WRAM_END = 0x8000;
constexpr uint16_t ROM = 0x8000;
constexpr int64_t CALL_CYCLES_MAX = 10'000'000;
constexpr uint16_t RETURNED = 0x0000; // RTS to here ends a call

// Each label is the first byte of an array indexed by track. The constructor looks them all up, so
// a missing one throws there.
const char* const FIELDS[] = {
    "cf_flags",     "cf_flags2",    "cf_note",     "cf_arp",      "cf_raw_lo",   "cf_raw_hi",
    "cf_offset_lo", "cf_offset_hi", "cf_volume",   "cf_hw_env",   "cf_tone",     "cf_mode",
    "cf_sweep",     "cf_effect",    "cf_driver_m", "cf_driver_w", "cf_since_lo", "cf_since_hi"};

} // namespace

bool DriverLabels::read(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string al, address, name;
        // The size test guarantees a character after the dot, so label[0] below exists.
        if (words >> al >> address >> name && al == "al" && name.size() > 1 && name[0] == '.') {
            const std::string label = name.substr(1);
            const auto at = static_cast<uint16_t>(std::stoul(address, nullptr, 16));
            addresses_[label] = at;
            // Cheap and macro locals stay out, so a profile charges their cycles to the routine
            // around them. Of two labels at one address, the later line wins.
            if (at >= ROM && label[0] != '@' && label.rfind("LOCAL-MACRO", 0) != 0) {
                routines_[at] = label;
            }
        }
    }
    return true;
}

uint16_t DriverLabels::at(const std::string& name) const {
    const auto it = addresses_.find(name);
    if (it == addresses_.end()) {
        throw std::runtime_error("the driver has no label " + name);
    }
    return it->second;
}

Console::Console(const DriverImage& image, uint16_t own_first, uint16_t own_end)
    : image_(image), own_first_(own_first), own_end_(own_end), windows_(image.windows) {}

uint8_t Console::read(uint16_t address) {
    if (address < RAM_END) {
        return ram_[address];
    }
    if (address >= WRAM && address < WRAM_END) {
        return wram_[address - WRAM];
    }
    if (address >= ROM) {
        // With bank 0 in window 2, $A123 gives 0x2123 / 0x1000 = 2, then offset 0x123 of bank 0.
        // The mask needs a bank size that is a power of two.
        const int window = (address - ROM) / IMAGE_BANK_SIZE;
        const size_t at = static_cast<size_t>(windows_[window]) * IMAGE_BANK_SIZE +
                          (address & (IMAGE_BANK_SIZE - 1));
        return at < image_.bytes.size() ? image_.bytes[at] : 0;
    }
    return 0; // open bus: the sound registers read nothing here
}

void Console::write(uint16_t address, uint8_t value, int64_t cycle) {
    if (address < RAM_END) {
        ram_[address] = value;
        return;
    }
    if (address >= WRAM && address < WRAM_END) {
        wram_[address - WRAM] = value;
        if (address >= own_first_ && address < own_end_) {
            return;
        }
    }
    if (address >= BANK_WINDOW_REGISTER && address < BANK_WINDOW_REGISTER + BANK_WINDOWS) {
        windows_[address - BANK_WINDOW_REGISTER] = value;
    }
    // Bank switches are logged as well as applied. Nothing here empties the log; a caller can
    // through writes().
    writes_.push_back({cycle, address, value, in_chips});
}

DriverRun::DriverRun(const DriverImage& image, const DriverLabels& labels)
    : console_(image, labels.at("__WRAM_RUN__"),
               static_cast<uint16_t>(labels.at("__WRAM_RUN__") + labels.at("__WRAM_SIZE__"))),
      cpu_(console_), labels_(labels), init_(image.init_address), play_(image.play_address),
      start_up_(labels.at("chip_start_up")), update_(labels.at("chip_update")) {
    for (const char* f : FIELDS) {
        fields_[f] = labels.at(f);
    }
}

void DriverRun::init() {
    cpu_.registers().a = 0;
    cpu_.registers().x = 0;
    run(init_, nullptr);
}

int64_t DriverRun::play(const std::function<void(int track)>& at_update) {
    return run(play_, at_update);
}

// As Cpu6502::call, stepping so that the calls of the chip writers are seen:
// their writes are marked, and chip_update's call is reported first.
int64_t DriverRun::run(uint16_t address, const std::function<void(int track)>& at_update) {
    cpu6502::Registers& r = cpu_.registers();
    const uint8_t top = r.s;
    // The caller's return address, as JSR pushes it.
    console_.write(static_cast<uint16_t>(0x100 + r.s), (RETURNED - 1) >> 8 & 0xff, 0);
    console_.write(static_cast<uint16_t>(0x100 + static_cast<uint8_t>(r.s - 1)),
                   (RETURNED - 1) & 0xff, 0);
    r.s = static_cast<uint8_t>(r.s - 2);
    r.pc = address;
    int64_t cycles = 0;
    int chips_depth = -1; // the stack pointer that ends the chip writer's call
    while (r.pc != RETURNED || r.s != top) {
        if (chips_depth < 0 && (r.pc == start_up_ || r.pc == update_)) {
            if (r.pc == update_ && at_update) {
                at_update(r.x);
            }
            // JSR has already pushed two bytes, so S + 2 is its value after the matching RTS: $FB
            // on entry gives $FD. Nested calls stay below that, and the chips_depth test above
            // keeps them from restarting the mark.
            chips_depth = static_cast<uint8_t>(r.s + 2);
            console_.in_chips = true;
        }
        // Saved because step moves PC, and the cycles belong to the instruction that spent them.
        const uint16_t pc = r.pc;
        const int step = cpu_.step();
        cycles += step;
        if (profile_ != nullptr) {
            profile_->add(pc, step);
        }
        if (chips_depth >= 0 && r.s == chips_depth) {
            chips_depth = -1;
            console_.in_chips = false;
        }
        if (cycles > CALL_CYCLES_MAX) {
            throw cpu6502::Error("the call ran past " + std::to_string(CALL_CYCLES_MAX) +
                                 " cycles");
        }
    }
    return cycles;
}

std::string Profile::text(const DriverLabels& labels) const {
    const std::map<uint16_t, std::string>& routines = labels.routines();
    std::map<std::string, int64_t> by_routine;
    int64_t total = 0;
    for (size_t pc = 0; pc < cycles_.size(); ++pc) {
        if (cycles_[pc] == 0) {
            continue;
        }
        total += cycles_[pc];
        // upper_bound finds the first routine past pc, so the one before it is charged: with
        // routines at $8000 and $8040, $8043 counts for $8040. Code below the first routine goes
        // to "?".
        auto it = routines.upper_bound(static_cast<uint16_t>(pc));
        by_routine[it == routines.begin() ? "?" : std::prev(it)->second] += cycles_[pc];
    }
    std::vector<std::pair<int64_t, std::string>> sorted;
    for (const auto& [name, cycles] : by_routine) {
        sorted.emplace_back(cycles, name);
    }
    // Reverse iterators put the largest count first; equal counts come in reverse name order.
    std::sort(sorted.rbegin(), sorted.rend());
    std::ostringstream s;
    s << "    " << total << " cycles\n";
    for (const auto& [cycles, name] : sorted) {
        s << "    " << cycles << " " << name << "\n";
    }
    return s.str();
}

// Call it from at_update, while the frame is as the track player left it; later it returns
// whatever RAM then holds.
FrameRam DriverRun::frame(int track) const {
    const auto at = [&](const char* name) {
        return const_cast<Console&>(console_).ram(static_cast<uint16_t>(fields_.at(name) + track));
    };
    // The order must follow FrameRam's members: all have one type, so a swap would compile
    // unnoticed.
    return {at("cf_flags"),    at("cf_flags2"),  at("cf_note"),      at("cf_arp"),
            at("cf_raw_lo"),   at("cf_raw_hi"),  at("cf_offset_lo"), at("cf_offset_hi"),
            at("cf_volume"),   at("cf_hw_env"),  at("cf_tone"),      at("cf_mode"),
            at("cf_sweep"),    at("cf_effect"),  at("cf_driver_m"),  at("cf_driver_w"),
            at("cf_since_lo"), at("cf_since_hi")};
}

} // namespace velmoc::drivertest
