// The NSF file of a song: the image of the driver and the song (its 4 KB
// banks, switched through $5FF8-$5FFF) behind the format's 128-byte header,
// with the song's texts, its expansion chips and the banks mapped at the
// start; and the song texts read back from the driver configuration file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "play/driver_image.h"

namespace velmoc {

constexpr int NSF_HEADER_SIZE = 0x80;
constexpr int NSF_TEXT_SIZE = 32;  // each text field, its closing NUL included
constexpr int NSF_BANKS_MAX = 256; // a bank register holds a byte: 1 MB in all
constexpr uint16_t NSF_LOAD_ADDRESS = 0x8000;
constexpr uint16_t NSF_NTSC_PERIOD = 0x40ff; // 16,639 us: the driver's frame of 29,780.5 cycles
constexpr uint16_t NSF_PAL_PERIOD = 0x4e20;  // 20,000 us, for a player that plays it at 50 Hz
constexpr uint16_t FDS_BIOS_START = 0xe000;  // where an FDS player keeps its BIOS

// Where each field of the header starts.
enum NsfField : int {
    NSF_MAGIC = 0x00,
    NSF_VERSION = 0x05,
    NSF_SONGS = 0x06,
    NSF_FIRST_SONG = 0x07,
    NSF_LOAD = 0x08,
    NSF_INIT = 0x0a,
    NSF_PLAY = 0x0c,
    NSF_TITLE = 0x0e,
    NSF_ARTIST = 0x2e,
    NSF_COPYRIGHT = 0x4e,
    NSF_NTSC_SPEED = 0x6e,
    NSF_BANKS = 0x70,
    NSF_PAL_SPEED = 0x78,
    NSF_REGION = 0x7a,
    NSF_CHIPS = 0x7b,
};

// The three texts of the header, as the driver configuration file's macros
// "TITLE", "COMPOSER" and "MAKER" hold them (32 bytes each, zero after the
// text).
struct SongTexts {
    std::string title;
    std::string composer;
    std::string maker;
};

// Reads the three macros of the driver configuration file `config_file`;
// each problem (a file that cannot be read, a macro missing or not of
// bytes) is a line of `errors`, and false after any.
bool readSongTexts(const std::string& config_file, SongTexts& texts,
                   std::vector<std::string>& errors);

// The file's bytes for `image` with `texts`. A song past the format's banks
// is a line of `errors` (false then, nothing made); chips whose registers
// overlap, each pair a line of `warnings`.
bool makeNsf(const DriverImage& image, const SongTexts& texts, std::vector<uint8_t>& file,
             std::vector<std::string>& warnings, std::vector<std::string>& errors);

// Written whole under a temporary name, which then takes the file's name;
// false when the file could not be written whole (nothing then changed).
bool writeNsf(const std::string& name, const std::vector<uint8_t>& file);

} // namespace velmoc
