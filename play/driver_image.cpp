#include "play/driver_image.h"

#include <algorithm>
#include <cstdio>

#include "format/bank.h"
#include "format/labels.h"
#include "format/track_layout.h"
#include "play/asm_image.h"
#include "play/playback.h"

namespace velmoc {

namespace {

constexpr uint8_t NO_TRACK = 0xff;

constexpr int DRIVER_SIZE_MAX = 0x2000; // the driver has $8000-$9FFF to itself
constexpr int SWITCHED_WINDOW = 0xa000; // where song bank 0, 1 or a later one is read
constexpr int IMAGE_BANKS_MAX = 256;    // the 4 KB banks that a bank register can name
constexpr int FIXED_SONG_BANKS = 4;     // banks 0-3 are in the windows at the start
constexpr int SEQUENCE_NUMBERS = 128;
constexpr int TONE_NUMBERS = 128;
constexpr int SAMPLE_ROWS = 64;
constexpr int COUNT_MAX = 255;

// A table of the tone/envelope file as the header names it: its label, the
// size of one entry, the entries the driver may read, and for a sequence
// the label of its loop table (whose entries limit the count too).
struct HeaderTable {
    HeaderTableSlot slot;
    std::string label;
    int entry_size;
    int numbers;
    std::string loop_label;
};

std::vector<HeaderTable> headerTables() {
    const auto sequence = [](HeaderTableSlot slot, const char* name) {
        return std::vector<HeaderTable>{{slot, std::string(name) + "_table", 2, SEQUENCE_NUMBERS,
                                         std::string(name) + "_lp_table"},
                                        {static_cast<HeaderTableSlot>(slot + 1),
                                         std::string(name) + "_lp_table", 2, SEQUENCE_NUMBERS,
                                         std::string(name) + "_table"}};
    };
    std::vector<HeaderTable> tables;
    for (const auto& pair :
         {sequence(TBL_DUTY, TONE_TABLE_NAME), sequence(TBL_VOLUME, ENVELOPE_TABLE_NAME),
          sequence(TBL_PITCH, PITCH_ENV_TABLE_NAME), sequence(TBL_NOTE, ARPEGGIO_TABLE_NAME)}) {
        tables.insert(tables.end(), pair.begin(), pair.end());
    }
    const std::string fds = FDS_TABLE_NAME;
    const std::string n106 = N106_TABLE_NAME;
    const std::string dpcm = DPCM_TABLE_NAME;
    tables.push_back({TBL_LFO, LFO_TABLE_NAME, 4, COUNT_MAX, {}});
    tables.push_back({TBL_FDS_WAVES, fds + "_data_table", 2, TONE_NUMBERS, {}});
    tables.push_back({TBL_FDS_EFFECTS, fds + "_effect_select", 16, COUNT_MAX, {}});
    tables.push_back({TBL_FDS_MOD, fds + "_4088_data", 32, COUNT_MAX, {}});
    tables.push_back({TBL_N106_WAVES, n106 + "_wave_table", 2, TONE_NUMBERS, {}});
    tables.push_back({TBL_N106_INIT, n106 + "_wave_init", 2, TONE_NUMBERS, {}});
    tables.push_back(
        {TBL_VRC7_TONES, std::string(VRC7_TABLE_NAME) + "_data_table", 2, TONE_NUMBERS, {}});
    tables.push_back({TBL_DPCM_ROWS, dpcm, 4, SAMPLE_ROWS, {}});
    tables.push_back({TBL_DPCM_BANKS, dpcm + "_bank", 1, SAMPLE_ROWS, {}});
    return tables;
}

std::string hex(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "$%0*X", digits, value);
    return text;
}

// The header's bytes for the song: its tracks, its tables and its settings.
std::vector<uint8_t> songHeader(const AsmImage& image, const SongData& song) {
    std::vector<uint8_t> header(SONG_HEADER_SIZE, 0);
    std::fill_n(header.begin() + HDR_TRACK_BANK, TRACK_COUNT, NO_TRACK);
    for (const SongData::Track& t : song.tracks) {
        header[HDR_TRACK_LO + t.index] = static_cast<uint8_t>(t.address & 0xff);
        header[HDR_TRACK_HI + t.index] = static_cast<uint8_t>(t.address >> 8);
        header[HDR_TRACK_BANK + t.index] = static_cast<uint8_t>(t.bank);
        header[HDR_LOOP_LO + t.index] = static_cast<uint8_t>(t.loop_address & 0xff);
        header[HDR_LOOP_HI + t.index] = static_cast<uint8_t>(t.loop_address >> 8);
        header[HDR_LOOP_BANK + t.index] = static_cast<uint8_t>(t.loop_bank);
    }
    for (const HeaderTable& table : headerTables()) {
        const AsmSymbol* sym = image.find(table.label);
        if (sym == nullptr) {
            continue; // absent: count 0
        }
        int count = std::min(table.numbers, image.extent(table.label) / table.entry_size);
        if (!table.loop_label.empty()) {
            count = std::min(count, image.extent(table.loop_label) / table.entry_size);
        }
        uint8_t* entry = &header[HDR_TABLES + TABLE_ENTRY_SIZE * table.slot];
        entry[TBL_FIELD_LO] = static_cast<uint8_t>(sym->address & 0xff);
        entry[TBL_FIELD_HI] = static_cast<uint8_t>(sym->address >> 8);
        entry[TBL_FIELD_BANK] = static_cast<uint8_t>(sym->bank);
        entry[TBL_FIELD_COUNT] = static_cast<uint8_t>(count);
    }
    bool banked = false;
    for (const SongData::Sample& s : song.samples) {
        banked = banked || (s.defined && s.bank_4k >= 0);
    }
    header[HDR_CHIPS] = static_cast<uint8_t>(song.sound_generator);
    header[HDR_DPCM_RESTSTOP] = song.dpcm_reststop ? 1 : 0;
    header[HDR_SAMPLES_BANKED] = banked ? 1 : 0;
    header[HDR_N106_CHANNELS] = static_cast<uint8_t>(song.namco_channels);
    return header;
}

// Where song bank `bank` lies in the address space: banks 0 and 1 in the
// $A000 window, a later bank in the 8 KB window that its first byte falls
// in (song data at $A000, samples at $C000 or $E000).
int bankWindow(int bank, int first_written) {
    return bank <= 1 ? SWITCHED_WINDOW : first_written & ~(BANK_SIZE - 1);
}

// Copies song bank `bank` into its two 4 KB banks of `bytes`; false (with
// a line of `errors`) when its data does not fit its window.
bool placeBank(const AsmImage& image, int bank, std::vector<uint8_t>& bytes,
               std::vector<std::string>& errors) {
    int first = 0;
    int last = 0;
    if (!image.writtenRange(bank, first, last)) {
        return true;
    }
    const int window = bankWindow(bank, first);
    if (first < window || last >= window + BANK_SIZE) {
        errors.push_back("song bank " + std::to_string(bank) + " holds data from " + hex(first, 4) +
                         " to " + hex(last, 4) + ", more than its 8 KB (" + hex(window, 4) + "-" +
                         hex(window + BANK_SIZE - 1, 4) + ")");
        return false;
    }
    uint8_t* out = &bytes[static_cast<size_t>(bank) * BANK_SIZE];
    for (int a = first; a <= last; ++a) {
        const int b = image.byteAt(bank, a);
        out[a - window] = static_cast<uint8_t>(b < 0 ? 0 : b);
    }
    return true;
}

} // namespace

bool buildDriverImage(const std::vector<std::string>& files, const DriverProgram& driver,
                      DriverImage& image, std::vector<std::string>& errors) {
    const size_t errors_before = errors.size();
    image = DriverImage{};
    if (driver.bytes.size() < static_cast<size_t>(SONG_HEADER_SIZE) ||
        driver.bytes.size() > static_cast<size_t>(DRIVER_SIZE_MAX)) {
        errors.push_back("the driver's " + std::to_string(driver.bytes.size()) +
                         " bytes do not fit $8000-$9FFF");
        return false;
    }
    // Song bank 0 is read in the $A000 window, as bank 1 and the later ones.
    AsmImage song_image;
    song_image.setBankZeroStart(SWITCHED_WINDOW);
    for (const std::string& f : files) {
        song_image.read(f);
    }
    SongData song;
    const bool read = song_image.finish() && loadSongData(song_image, song, errors);
    errors.insert(errors.end(), song_image.errors().begin(), song_image.errors().end());
    if (!read) {
        return false;
    }
    // Song bank b in 4 KB banks 2b and 2b + 1, the driver in the two after the last.
    const int last_bank = std::max(song_image.lastBank(), FIXED_SONG_BANKS - 1);
    const int driver_bank = 2 * (last_bank + 1);
    const int image_banks = driver_bank + 2;
    if (image_banks > IMAGE_BANKS_MAX) {
        errors.push_back("the song needs " + std::to_string(image_banks) +
                         " banks of 4 KB, more than the " + std::to_string(IMAGE_BANKS_MAX) +
                         " that the bank registers can name");
        return false;
    }
    image.bytes.assign(static_cast<size_t>(image_banks) * IMAGE_BANK_SIZE, 0);
    for (int bank = 0; bank <= last_bank; ++bank) {
        placeBank(song_image, bank, image.bytes, errors);
    }
    if (errors.size() != errors_before) {
        image = DriverImage{};
        return false;
    }
    const auto driver_at = image.bytes.begin() + driver_bank * IMAGE_BANK_SIZE;
    std::copy(driver.bytes.begin(), driver.bytes.end(), driver_at);
    const std::vector<uint8_t> header = songHeader(song_image, song);
    std::copy(header.begin(), header.end(), driver_at);
    // The driver at $8000, song bank 0 at $A000, banks 2 and 3 at $C000.
    image.windows = {
        static_cast<uint8_t>(driver_bank), static_cast<uint8_t>(driver_bank + 1), 0, 1, 4, 5, 6, 7};
    image.init_address = driver.init_address;
    image.play_address = driver.play_address;
    image.sound_generator = song.sound_generator;
    image.uses_samples = std::any_of(song.samples.begin(), song.samples.end(),
                                     [](const SongData::Sample& s) { return s.defined; });
    return true;
}

} // namespace velmoc
