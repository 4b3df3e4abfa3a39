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

// The song header at the driver's start, as driver/interface.inc lays it
// out: per track index its start and loop point, a 4-byte entry per table
// of the tone/envelope file (address, 8 KB bank, entries), the settings.
constexpr uint16_t SONG_HEADER = 0x8000;
constexpr int SONG_HEADER_SIZE = 0x100;
enum SongHeaderField : int {
    HDR_TRACK_LO = 0x00, // 28 bytes each, by track index
    HDR_TRACK_HI = 0x1c,
    HDR_TRACK_BANK = 0x38, // 0xff: the song has no such track
    HDR_LOOP_LO = 0x54,
    HDR_LOOP_HI = 0x70,
    HDR_LOOP_BANK = 0x8c,
    HDR_TABLES = 0xa8, // TABLE_ENTRY_SIZE bytes per HeaderTableSlot
    HDR_CHIPS = 0xec,
    HDR_DPCM_RESTSTOP = 0xed,
    HDR_SAMPLES_BANKED = 0xee,
    HDR_N106_CHANNELS = 0xef,
};
constexpr int TABLE_ENTRY_SIZE = 4;
enum TableEntryField : int { TBL_FIELD_LO, TBL_FIELD_HI, TBL_FIELD_BANK, TBL_FIELD_COUNT };
enum HeaderTableSlot : int {
    TBL_DUTY,
    TBL_DUTY_LOOP,
    TBL_VOLUME,
    TBL_VOLUME_LOOP,
    TBL_PITCH,
    TBL_PITCH_LOOP,
    TBL_NOTE,
    TBL_NOTE_LOOP,
    TBL_LFO,
    TBL_FDS_WAVES,
    TBL_FDS_EFFECTS,
    TBL_FDS_MOD,
    TBL_N106_WAVES,
    TBL_N106_INIT,
    TBL_VRC7_TONES,
    TBL_DPCM_ROWS,
    TBL_DPCM_BANKS,
    TABLE_COUNT
};
static_assert(HDR_TABLES + TABLE_ENTRY_SIZE * TABLE_COUNT == HDR_CHIPS);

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
    std::vector<uint8_t> bytes;                  // 4 KB banks in order, IMAGE_BANK_SIZE each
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
