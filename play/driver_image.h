// The compiled song joined with the project's 6502 sound driver into one
// image of 4 KB banks, as a cartridge or an NSF file holds it: every 8 KB
// song bank b as 4 KB banks 2b and 2b + 1 (bank 0 and 1 read at $A000),
// then the song header and the driver's code, at $8000-$9FFF, in the two
// 4 KB banks after the song's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmoc {

constexpr int IMAGE_BANK_SIZE = 0x1000; // the 4 KB banks switched through $5FF8-$5FFF
constexpr uint16_t BANK_WINDOW_REGISTER = 0x5ff8;
constexpr int BANK_WINDOWS = 8;

// The driver as built by the assembler: its bytes from SONG_HEADER on (the
// header left zero) and the addresses of its entry points.
struct DriverProgram {
    std::vector<uint8_t> bytes;
    uint16_t init_address = 0;
    uint16_t play_address = 0;
};

// The driver built into the programs.
const DriverProgram& builtInDriver();

struct DriverImage {
    std::vector<uint8_t> bytes;             // 4 KB banks in order, IMAGE_BANK_SIZE each
    std::array<uint8_t, BANK_WINDOWS> windows{}; // the banks of $8000 ... $F000 at the start
    uint16_t init_address = 0;
    uint16_t play_address = 0;
    int sound_generator = 0; // the song's chip bits
    bool uses_samples = false;
};

// Reads the compiled files `files` (the driver configuration, the
// tone/envelope file and the song data file, in the order the preview
// reads them), places song bank 0 after `driver`, fills the song header and builds the
// image; each problem (an unreadable file, a bank that overflows, a song
// past the format's banks) is a line of `errors`, and false after any.
bool buildDriverImage(const std::vector<std::string>& files, const DriverProgram& driver,
                      DriverImage& image, std::vector<std::string>& errors);

} // namespace velmoc
