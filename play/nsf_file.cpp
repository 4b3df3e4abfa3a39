#include "play/nsf_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/file.h"
#include "base/output_file.h"
#include "format/track_layout.h"

namespace velmoc {

namespace {

constexpr char MAGIC[] = "NESM\x1a";
constexpr int MAGIC_SIZE = 5;
constexpr uint8_t VERSION = 1;
constexpr uint8_t ONE_SONG = 1;
constexpr uint8_t REGION_NTSC = 0;

// The song header's table of samples, as driver/interface.inc lays it out:
// the table entry of TBL_DPCM_ROWS (address low, high, 8 KB bank, rows) and
// a row's address and length bytes.
constexpr int SAMPLE_TABLE_ENTRY = 0xa8 + 4 * 15;
constexpr int ROW_SIZE = 4;
constexpr int ROW_ADDRESS = 2;
constexpr int ROW_LENGTH = 3;
// Where the DMC reads a row's sample: from $C000 + address × 64, length ×
// 16 + 1 bytes.
constexpr int SAMPLE_BASE = 0xc000;
constexpr int SAMPLE_ADDRESS_UNIT = 64;
constexpr int SAMPLE_LENGTH_UNIT = 16;

// A chip of the song as the header's expansion byte and the messages name it.
struct Chip {
    int sound_generator; // its bit of SOUND_GENERATOR
    uint8_t nsf_bit;     // its bit of the header's expansion byte
    const char* name;
};
// The expansion byte's bits are the format's own; they happen to be those
// of SOUND_GENERATOR.
constexpr Chip CHIPS[] = {
    {CHIP_VRC6, 0x01, "VRC6"}, {CHIP_VRC7, 0x02, "VRC7"},     {CHIP_FDS, 0x04, "FDS"},
    {CHIP_MMC5, 0x08, "MMC5"}, {CHIP_N106, 0x10, "namco106"}, {CHIP_FME7, 0x20, "FME7"},
};

// Two chips of a song whose registers a player cannot tell apart.
struct Overlap {
    int first;
    int second;
    const char* text;
};
constexpr Overlap OVERLAPS[] = {
    {CHIP_VRC7, CHIP_VRC6,
     "VRC6 and VRC7 overlap: VRC6 decodes VRC7's ports $9010 and $9030 as its $9000"},
    {CHIP_FME7, CHIP_N106,
     "FME7 and namco106 both use $E000 (FME7's data port, namco106's sound-off bit)"},
    {CHIP_FME7, CHIP_VRC7, "FME7 and VRC7 both use $E000 (FME7's data port, VRC7's reset)"},
    {CHIP_N106, CHIP_VRC7,
     "namco106 and VRC7 both use $E000 (namco106's sound-off bit, VRC7's reset)"},
};

void put16(std::vector<uint8_t>& file, int at, uint16_t value) {
    file[at] = static_cast<uint8_t>(value & 0xff);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
}

void putText(std::vector<uint8_t>& file, int at, const std::string& text) {
    // The field ends with a NUL: a longer text keeps its first 31 bytes.
    for (size_t i = 0; i < text.size() && i + 1 < NSF_TEXT_SIZE; ++i) {
        file[at + i] = static_cast<uint8_t>(text[i]);
    }
}

uint8_t expansionBits(int sound_generator) {
    uint8_t bits = 0;
    for (const Chip& chip : CHIPS) {
        if ((sound_generator & chip.sound_generator) != 0) {
            bits |= chip.nsf_bit;
        }
    }
    return bits;
}

// The image's byte at `address` of 8 KB song bank `bank`; -1 past the image.
int imageByte(const DriverImage& image, int bank, int address) {
    const size_t at = static_cast<size_t>(2 * bank + ((address >> 12) & 1)) * IMAGE_BANK_SIZE +
                      static_cast<size_t>(address & (IMAGE_BANK_SIZE - 1));
    return at < image.bytes.size() ? image.bytes[at] : -1;
}

// In a song with the FDS every sample must end below $E000, where an FDS
// player has its BIOS instead of the song's banks: each row that passes is
// a line of `errors` (the rows are numbered as the "@DPCM" definitions).
void checkFdsSamples(const DriverImage& image, std::vector<std::string>& errors) {
    const int header = image.windows[0] * IMAGE_BANK_SIZE;
    if (static_cast<size_t>(header + SAMPLE_TABLE_ENTRY + 4) > image.bytes.size()) {
        return;
    }
    const uint8_t* entry = &image.bytes[header + SAMPLE_TABLE_ENTRY];
    const int table = entry[0] | entry[1] << 8;
    for (int row = 0; row < entry[3]; ++row) {
        const int address = imageByte(image, entry[2], table + row * ROW_SIZE + ROW_ADDRESS);
        const int length = imageByte(image, entry[2], table + row * ROW_SIZE + ROW_LENGTH);
        if (address < 0 || length < 0) {
            continue;
        }
        const int end =
            SAMPLE_BASE + address * SAMPLE_ADDRESS_UNIT + length * SAMPLE_LENGTH_UNIT + 1;
        if (end > FDS_BIOS_START) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "sample @DPCM%d ends at $%04X, past $DFFF: an NSF with the FDS has "
                          "the FDS's BIOS from $E000 on",
                          row, end - 1);
            errors.push_back(text);
        }
    }
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])) != 0) {
        ++a;
    }
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])) != 0) {
        --b;
    }
    return s.substr(a, b - a);
}

// One value of a "db" line: "$hh" or a decimal number, 0 to 255.
bool readByte(const std::string& text, uint8_t& value) {
    const std::string t = trimmed(text);
    const bool hex = !t.empty() && t[0] == '$';
    const std::string digits = hex ? t.substr(1) : t;
    if (digits.empty() || digits.size() > 3) {
        return false;
    }
    for (char c : digits) {
        if (hex ? std::isxdigit(static_cast<unsigned char>(c)) == 0
                : std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    const long v = std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
    if (v > 0xff) {
        return false;
    }
    value = static_cast<uint8_t>(v);
    return true;
}

// The bytes of a macro's "db" lines, up to the first zero, into `text`.
bool readMacroLine(const std::string& line, std::string& text, bool& ended) {
    const std::string t = trimmed(line);
    if (t.size() < 3 || t.compare(0, 2, "db") != 0 ||
        std::isspace(static_cast<unsigned char>(t[2])) == 0) {
        return false;
    }
    size_t at = 3;
    while (at <= t.size()) {
        const size_t comma = std::min(t.find(',', at), t.size());
        uint8_t value = 0;
        if (!readByte(t.substr(at, comma - at), value)) {
            return false;
        }
        ended = ended || value == 0;
        if (!ended) {
            text.push_back(static_cast<char>(value));
        }
        at = comma + 1;
    }
    return true;
}

} // namespace

bool readSongTexts(const std::string& config_file, SongTexts& texts,
                   std::vector<std::string>& errors) {
    std::ifstream in(config_file, std::ios::binary);
    if (!in || !isReadableFile(config_file.c_str())) {
        errors.push_back(config_file + ": cannot be read");
        return false;
    }
    struct Macro {
        const char* name;
        std::string* text;
        bool found = false;
    } macros[] = {{"TITLE", &texts.title}, {"COMPOSER", &texts.composer}, {"MAKER", &texts.maker}};
    Macro* current = nullptr;
    bool ended = false;
    bool ok = true;
    std::string line;
    for (int line_no = 1; std::getline(in, line); ++line_no) {
        const std::string t = trimmed(line);
        if (current != nullptr) {
            if (t == ".endm") {
                current = nullptr;
            } else if (!readMacroLine(line, *current->text, ended)) {
                errors.push_back(config_file + ":" + std::to_string(line_no) + ": macro " +
                                 current->name + " holds a line that is not bytes");
                ok = false;
                current = nullptr;
            }
            continue;
        }
        for (Macro& m : macros) {
            const std::string head = std::string(m.name) + "\t.macro";
            if (line.compare(0, head.size(), head) == 0 &&
                trimmed(line.substr(head.size())).empty()) {
                current = &m;
                m.found = true;
                m.text->clear();
                ended = false;
            }
        }
    }
    for (const Macro& m : macros) {
        if (!m.found) {
            errors.push_back(config_file + ": the macro " + m.name + " is missing");
            ok = false;
        }
    }
    return ok;
}

bool makeNsf(const DriverImage& image, const SongTexts& texts, std::vector<uint8_t>& file,
             std::vector<std::string>& warnings, std::vector<std::string>& errors) {
    const size_t banks = (image.bytes.size() + IMAGE_BANK_SIZE - 1) / IMAGE_BANK_SIZE;
    if (banks > NSF_BANKS_MAX) {
        errors.push_back("the song needs " + std::to_string(banks * IMAGE_BANK_SIZE / 1024) +
                         " KB, past the 1024 KB (256 banks of 4 KB) an NSF can hold");
        return false;
    }
    if ((image.sound_generator & CHIP_FDS) != 0 && image.uses_samples) {
        checkFdsSamples(image, errors);
        if (!errors.empty()) {
            return false;
        }
    }
    for (const Overlap& o : OVERLAPS) {
        if ((image.sound_generator & o.first) != 0 && (image.sound_generator & o.second) != 0) {
            warnings.push_back(o.text);
        }
    }
    file.assign(NSF_HEADER_SIZE, 0);
    std::copy(MAGIC, MAGIC + MAGIC_SIZE, file.begin() + NSF_MAGIC);
    file[NSF_VERSION] = VERSION;
    file[NSF_SONGS] = ONE_SONG;
    file[NSF_FIRST_SONG] = ONE_SONG;
    put16(file, NSF_LOAD, NSF_LOAD_ADDRESS);
    put16(file, NSF_INIT, image.init_address);
    put16(file, NSF_PLAY, image.play_address);
    putText(file, NSF_TITLE, texts.title);
    putText(file, NSF_ARTIST, texts.composer);
    putText(file, NSF_COPYRIGHT, texts.maker);
    put16(file, NSF_NTSC_SPEED, NSF_NTSC_PERIOD);
    // The banks of the eight windows at the start; with the FDS the last two
    // are loaded into $6000 and $7000 instead, the FDS's RAM, whose part
    // the driver uses INIT clears.
    std::copy(image.windows.begin(), image.windows.end(), file.begin() + NSF_BANKS);
    put16(file, NSF_PAL_SPEED, NSF_PAL_PERIOD);
    file[NSF_REGION] = REGION_NTSC;
    file[NSF_CHIPS] = expansionBits(image.sound_generator);
    // The load address is on a bank's start, so bank k of the image is bank
    // k of the file, as it is.
    file.insert(file.end(), image.bytes.begin(), image.bytes.end());
    return true;
}

bool writeNsf(const std::string& name, const std::vector<uint8_t>& file) {
    const OutputPlace place(name);
    OutputFile out(place);
    if (!out.isOpen()) {
        return false;
    }
    out.out().put(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    return out.commit();
}

} // namespace velmoc
