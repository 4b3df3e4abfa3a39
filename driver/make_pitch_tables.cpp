// Writes the sound driver's pitch tables (driver/pitch_tables.inc): for each
// kind of pitch register an octave of fixed-point values, from which the
// driver's shifts give every note the register value that the driver model
// gives it (play/chip_registers.h), checked here for every semitone the
// driver can reach before anything is written.
//
// The periods of 2A03 and MMC5 pulses, the triangle, the VRC6 pulses and the
// FME7 are all CPU / (16 f) rounded, of the semitone or of the one an octave
// below, less the "+ 1" where the formula has it: one table over every
// semitone where that value is within 1 and 4096 serves them (`driver16`).
// For the other kinds the driver's arithmetic, mirrored by `driverValue` and `driverVrc7`: a
// semitone s is octave o = floor(s / 12) and note n = s mod 12. A period
// falls an octave up and a frequency value rises, so the table holds each
// note in one reference octave with `fraction` bits, and octave o shifts it
// right by t = fraction + (o - reference) for a period, fraction +
// (reference - o) for a frequency value, rounding half up; a negative
// octave distance is the register's top. A period then loses the formula's
// "+ 1" and every value is kept within the register's range. namco106's
// table is that of one channel and a 4-sample wave, multiplied by
// channels × samples / 4 before the shift. VRC7: below octave top(n) block
// 0 and the shift; from there on the block grows with the octave and the
// F-number stays the table's, up to block 7.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "play/chip_registers.h"
#include "play/register_writes.h"

namespace velmoc {
namespace {

constexpr int NOTES = 12;
constexpr int ARP_REACH = 127;                 // a note envelope's semitones, either way
constexpr int SEMITONE_LOW = -4 - ARP_REACH;   // code $0c (noteSemitone -4) with the lowest arp
constexpr int SEMITONE_HIGH = 107 + ARP_REACH; // code $8b (o8 b) with the highest arp
constexpr int FRACTION_BITS_MAX = 16;
constexpr int VALUE_BITS = 24; // three bytes an entry
constexpr int NAMCO_CHANNELS_MAX = 8;
constexpr int NAMCO_LENGTH_STEP = 4;
constexpr int NAMCO_LENGTH_MAX = 32;
constexpr int VRC7_BLOCK_TOP = 7;
constexpr int VRC7_BLOCK_BASE = 19;

int floorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int64_t roundedShift(int64_t value, int shift) {
    return shift == 0 ? value : (value + (int64_t{1} << (shift - 1))) >> shift;
}

// One kind of pitch register as the driver holds it.
struct Kind {
    const char* name = "";
    PitchRegister reg{}; // namco106: one channel, a 4-sample wave
    bool namco = false;
    int reference = 0;
    int fraction = 0;
    std::vector<int64_t> table;
};

Kind kind(const char* name, const PitchRegister& reg, bool namco = false) {
    Kind k;
    k.name = name;
    k.reg = reg;
    k.namco = namco;
    return k;
}

// The value before the register's "+ 1": a period's cycles, or the
// frequency value itself, unrounded.
double exactValue(const PitchRegister& reg, int semitone) {
    const double hz = noteHz(semitone);
    return reg.unit == PitchUnit::PERIOD ? CPU_CLOCK_HZ / (reg.scale * hz)
                                         : hz * reg.scale / CPU_CLOCK_HZ;
}

int64_t driverValue(const Kind& k, int semitone, int multiplier) {
    const int octave = floorDiv(semitone, NOTES);
    const int note = semitone - NOTES * octave;
    const bool period = k.reg.unit == PitchUnit::PERIOD;
    const int distance = period ? octave - k.reference : k.reference - octave;
    int64_t v = k.reg.highest;
    if (distance >= 0) {
        v = roundedShift(k.table[note] * multiplier, k.fraction + distance) -
            static_cast<int64_t>(k.reg.offset);
    }
    return std::clamp<int64_t>(v, k.reg.lowest, k.reg.highest);
}

// The multipliers of namco106's table with the registers they stand for.
struct NamcoCase {
    int multiplier;
    PitchRegister reg;
};
std::vector<NamcoCase> namcoCases() {
    std::vector<NamcoCase> cases;
    for (int channels = 1; channels <= NAMCO_CHANNELS_MAX; ++channels) {
        for (int length = NAMCO_LENGTH_STEP; length <= NAMCO_LENGTH_MAX;
             length += NAMCO_LENGTH_STEP) {
            cases.push_back(
                {channels * length / NAMCO_LENGTH_STEP, namcoFrequency(channels, length)});
        }
    }
    return cases;
}

bool matches(const Kind& k, const std::vector<NamcoCase>& cases) {
    for (int s = SEMITONE_LOW; s <= SEMITONE_HIGH; ++s) {
        for (const NamcoCase& c : cases) {
            if (driverValue(k, s, c.multiplier) != pitchValue(c.reg, noteHz(s))) {
                return false;
            }
        }
    }
    return true;
}

// The reference octave: the lowest octave of a period, the highest of a
// frequency value, that holds a value below the register's top.
int referenceOctave(const std::vector<NamcoCase>& cases) {
    const bool period = cases.front().reg.unit == PitchUnit::PERIOD;
    int reference = period ? 1000 : -1000;
    for (int s = SEMITONE_LOW; s <= SEMITONE_HIGH; ++s) {
        for (const NamcoCase& c : cases) {
            if (pitchValue(c.reg, noteHz(s)) < c.reg.highest) {
                const int o = floorDiv(s, NOTES);
                reference = period ? std::min(reference, o) : std::max(reference, o);
            }
        }
    }
    return reference;
}

bool build(Kind& k, const std::vector<NamcoCase>& cases) {
    k.reference = referenceOctave(cases);
    for (k.fraction = 0; k.fraction <= FRACTION_BITS_MAX; ++k.fraction) {
        k.table.clear();
        for (int n = 0; n < NOTES; ++n) {
            const double e = exactValue(k.reg, NOTES * k.reference + n);
            k.table.push_back(std::llround(std::ldexp(e, k.fraction)));
        }
        bool fits = true;
        for (int64_t v : k.table) {
            fits = fits && v < (int64_t{1} << VALUE_BITS);
        }
        if (fits && matches(k, cases)) {
            return true;
        }
    }
    return false;
}

// VRC7: per note the octave from which the block grows, and the F-number
// there with `fraction` bits.
struct Vrc7Kind {
    std::vector<int> top;
    std::vector<int64_t> table;
    int fraction = 0;
};

Vrc7Pitch driverVrc7(const Vrc7Kind& k, int semitone) {
    const int octave = floorDiv(semitone, NOTES);
    const int note = semitone - NOTES * octave;
    if (octave - k.top[note] > VRC7_BLOCK_TOP) {
        return {VRC7_BLOCK_TOP, VRC7_FNUMBER_TOP};
    }
    const int block = std::max(0, octave - k.top[note]);
    const int below = std::max(0, k.top[note] - octave);
    return {block, static_cast<int>(roundedShift(k.table[note], k.fraction + below))};
}

bool buildVrc7(Vrc7Kind& k) {
    k.top.clear();
    for (int n = 0; n < NOTES; ++n) {
        // The highest octave whose F-number fits at block 0.
        int top = SEMITONE_LOW / NOTES - 1;
        while (vrc7Pitch(noteHz(NOTES * (top + 1) + n)).block == 0) {
            ++top;
        }
        k.top.push_back(top);
    }
    for (k.fraction = 0; k.fraction <= FRACTION_BITS_MAX; ++k.fraction) {
        k.table.clear();
        for (int n = 0; n < NOTES; ++n) {
            const double f =
                noteHz(NOTES * k.top[n] + n) * std::ldexp(1.0, VRC7_BLOCK_BASE) / VRC7_SAMPLE_HZ;
            k.table.push_back(std::llround(std::ldexp(f, k.fraction)));
        }
        bool same = true;
        for (int s = SEMITONE_LOW; s <= SEMITONE_HIGH && same; ++s) {
            const Vrc7Pitch a = driverVrc7(k, s);
            const Vrc7Pitch b = vrc7Pitch(noteHz(s));
            same = a.block == b.block && a.fnumber == b.fnumber;
        }
        if (same) {
            return true;
        }
    }
    return false;
}

// The table of CPU / (16 f), rounded, from semitone `low` on.
struct Period16 {
    int low = 0;
    std::vector<int64_t> table;
};
constexpr int PERIOD16_TOP = 4096;
constexpr double PERIOD16_SCALE = 16.0;

int64_t driver16(const Period16& p, const PitchRegister& reg, int down, int semitone) {
    const int index = semitone - down - p.low;
    if (index < 0) {
        return reg.highest;
    }
    const int64_t v = index < static_cast<int>(p.table.size()) ? p.table[index] : 0;
    return std::clamp<int64_t>(v - static_cast<int64_t>(reg.offset), reg.lowest, reg.highest);
}

bool buildPeriod16(Period16& p, const std::vector<Kind>& family, const std::vector<int>& downs) {
    const PitchRegister unit{PitchUnit::PERIOD, PERIOD16_SCALE, 0.0, 0, PERIOD16_TOP};
    p.low = SEMITONE_LOW - NOTES;
    while (std::llround(exactValue(unit, p.low)) > PERIOD16_TOP) {
        ++p.low;
    }
    p.table.clear();
    for (int s = p.low; std::llround(exactValue(unit, s)) >= 1; ++s) {
        p.table.push_back(std::llround(exactValue(unit, s)));
    }
    for (size_t k = 0; k < family.size(); ++k) {
        for (int s = SEMITONE_LOW; s <= SEMITONE_HIGH; ++s) {
            if (driver16(p, family[k].reg, downs[k], s) != pitchValue(family[k].reg, noteHz(s))) {
                std::fprintf(stderr, "make_pitch_tables: %s differs at semitone %d\n",
                             family[k].name, s);
                return false;
            }
        }
    }
    return true;
}

std::string byteList(const std::vector<int64_t>& values, int shift) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        char b[8];
        std::snprintf(b, sizeof b, "%s$%02x", i == 0 ? "" : ",",
                      static_cast<unsigned>(values[i] >> shift & 0xff));
        text += b;
    }
    return text;
}

int write(const char* path) {
    // The kinds of the table of CPU / (16 f) first, each with the semitones
    // looks below its own (-12: an octave above); then those of an octave table.
    std::vector<Kind> kinds = {
        kind("PULSE", PULSE_PERIOD),
        kind("TRIANGLE", TRIANGLE_PERIOD),
        kind("VRC6_PULSE", VRC6_PULSE_PERIOD),
        kind("FME7", FME7_PERIOD),
        kind("VRC6_SAW", VRC6_SAW_PERIOD),
        kind("FDS", FDS_PITCH),
        kind("NAMCO", namcoFrequency(1, NAMCO_LENGTH_STEP), true),
    };
    const std::vector<int> downs = {0, -NOTES, 0, -NOTES}; // CPU / (32 f) is CPU / (16 × 2 f)
    const size_t octave_first = downs.size();
    Period16 period16;
    if (!buildPeriod16(period16, std::vector<Kind>(kinds.begin(), kinds.begin() + octave_first),
                       downs)) {
        return 1;
    }
    for (size_t i = octave_first; i < kinds.size(); ++i) {
        Kind& k = kinds[i];
        const std::vector<NamcoCase> cases =
            k.namco ? namcoCases() : std::vector<NamcoCase>{{1, k.reg}};
        if (!build(k, cases)) {
            std::fprintf(stderr, "make_pitch_tables: no table of %d bits fits %s\n", VALUE_BITS,
                         k.name);
            return 1;
        }
    }
    Vrc7Kind vrc7;
    if (!buildVrc7(vrc7)) {
        std::fprintf(stderr, "make_pitch_tables: no table fits the VRC7\n");
        return 1;
    }
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) {
        std::perror(path);
        return 1;
    }
    std::fprintf(f, "; The sound driver's pitch tables, written by driver/make_pitch_tables.cpp\n"
                    "; (the build writes them again and a test compares). The periods of the\n"
                    "; 2A03 and MMC5 pulses, the triangle, the VRC6 pulses and the FME7 come\n"
                    "; from one table of CPU / (16 f) over the semitones; every other kind of\n"
                    "; pitch register has the twelve notes of one reference octave as 24-bit\n"
                    "; fixed-point values, which the octave's distance shifts right (chips.s,\n"
                    "; note_pitch).\n\n");
    for (size_t i = 0; i < kinds.size(); ++i) {
        std::fprintf(f, "PITCH_%s%*s= %zu\n", kinds[i].name,
                     14 - static_cast<int>(std::strlen(kinds[i].name)), "", i);
    }
    std::fprintf(f,
                 "PITCH_VRC7          = %zu\nPITCH_KINDS         = %zu\n"
                 "PITCH_OCTAVE_FIRST  = %zu       ; the first kind of an octave table\n",
                 kinds.size(), kinds.size() + 1, octave_first);
    auto row = [&](const char* label, size_t from, size_t to, auto field) {
        std::string text;
        for (size_t i = from; i < to; ++i) {
            char b[16];
            std::snprintf(b, sizeof b, "%s$%02x", text.empty() ? "" : ",",
                          static_cast<unsigned>(field(i) & 0xff));
            text += b;
        }
        std::fprintf(f, "%-20s.byte %s\n", label, text.c_str());
    };
    std::fprintf(f, "\n; Per kind but the VRC7: PITCH_FREQUENCY for a value that rises with the\n"
                    "; pitch, the \"+ 1\" of a period to take off, and the register's range.\n"
                    "PITCH_FREQUENCY     = $80\n");
    const size_t n = kinds.size();
    row("pitch_unit:", 0, n,
        [&](size_t i) { return kinds[i].reg.unit == PitchUnit::FREQUENCY ? 0x80 : 0; });
    row("pitch_plus:", 0, n, [&](size_t i) { return static_cast<int>(kinds[i].reg.offset); });
    row("pitch_lowest:", 0, n, [&](size_t i) { return kinds[i].reg.lowest; });
    row("pitch_highest_lo:", 0, n, [&](size_t i) { return kinds[i].reg.highest; });
    row("pitch_highest_mid:", 0, n, [&](size_t i) { return kinds[i].reg.highest >> 8; });
    row("pitch_highest_hi:", 0, n, [&](size_t i) { return kinds[i].reg.highest >> 16; });
    std::fprintf(f,
                 "\n; The kinds before PITCH_OCTAVE_FIRST: the value of table entry (the\n"
                 "; note code's semitone + the note envelope's + the kind's start), the\n"
                 "; register's top before the table, 0 after it.\n"
                 "PITCH16_LOW         = %d\nPITCH16_ENTRIES     = %zu\n",
                 period16.low, period16.table.size());
    // The driver adds the kind's start to the note code's semitone (-4 to
    // 107) in one byte.
    std::vector<int> starts;
    for (size_t i = 0; i < octave_first; ++i) {
        starts.push_back(-downs[i] - period16.low);
        if (starts.back() < 4 || starts.back() + 107 > 0xff) {
            std::fprintf(stderr, "make_pitch_tables: %s's start does not fit a byte\n",
                         kinds[i].name);
            return 1;
        }
    }
    row("pitch16_start:", 0, octave_first, [&](size_t i) { return starts[i]; });
    std::fprintf(f, "%-20s.byte %s\n", "pitch16_lo:", byteList(period16.table, 0).c_str());
    std::fprintf(f, "%-20s.byte %s\n", "pitch16_hi:", byteList(period16.table, 8).c_str());
    std::fprintf(f, "\n; The kinds from PITCH_OCTAVE_FIRST on: the reference octave (signed)\n"
                    "; and the fraction bits.\n");
    row("pitch_reference:", octave_first, n, [&](size_t i) { return kinds[i].reference; });
    row("pitch_fraction:", octave_first, n, [&](size_t i) { return kinds[i].fraction; });
    std::vector<int64_t> all;
    for (size_t i = octave_first; i < n; ++i) {
        all.insert(all.end(), kinds[i].table.begin(), kinds[i].table.end());
    }
    all.insert(all.end(), vrc7.table.begin(), vrc7.table.end());
    std::fprintf(f, "\n; Their notes, entry (kind - PITCH_OCTAVE_FIRST) × 12 + note, the VRC7's\n"
                    "; last, in three bytes from the low one.\n");
    std::fprintf(f, "%-20s.byte %s\n", "pitch_table_lo:", byteList(all, 0).c_str());
    std::fprintf(f, "%-20s.byte %s\n", "pitch_table_mid:", byteList(all, 8).c_str());
    std::fprintf(f, "%-20s.byte %s\n", "pitch_table_hi:", byteList(all, 16).c_str());
    std::vector<int64_t> tops, fnumbers;
    for (int i = 0; i < NOTES; ++i) {
        tops.push_back(vrc7.top[i]);
        fnumbers.push_back(roundedShift(vrc7.table[i], vrc7.fraction));
    }
    std::fprintf(f,
                 "\n; VRC7: the F-numbers' fraction bits; per note the highest octave of block\n"
                 "; 0 (signed), and the F-number from there on (the table's, shifted).\n"
                 "VRC7_FRACTION       = %d\n%-20s.byte %s\n%-20s.byte %s\n%-20s.byte %s\n",
                 vrc7.fraction, "vrc7_top_octave:", byteList(tops, 0).c_str(),
                 "vrc7_fnumber_lo:", byteList(fnumbers, 0).c_str(),
                 "vrc7_fnumber_hi:", byteList(fnumbers, 8).c_str());
    return std::fclose(f) == 0 ? 0 : 1;
}

} // namespace
} // namespace velmoc

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pitch_tables OUTPUT.inc\n");
        return 2;
    }
    return velmoc::write(argv[1]);
}
