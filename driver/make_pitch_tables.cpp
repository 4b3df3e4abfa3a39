// Writes the sound driver's pitch tables (driver/pitch_tables.inc): for each
// kind of pitch register an octave of fixed-point values, from which the
// driver's shifts give every note the register value that the driver model
// gives it (play/chip_registers.h), checked here for every semitone the
// driver can reach before anything is written.
//
// The driver's arithmetic, mirrored by `driverValue` and `driverVrc7`: a
// semitone s is octave o = floor(s / 12) and note n = s mod 12. A period
// falls an octave up and a frequency value rises, so the table holds each
// note in one reference octave with `fraction` bits, and octave o shifts it
// right by t = fraction + (o - reference) for a period, fraction +
// (reference - o) for a frequency value, rounding half up; a negative
// octave distance is the register's top. A period then loses the formula's
// "+ 1" and every value is kept within the register's range. namco106's
// table is that of one channel and a 4-sample wave, multiplied by
// channels × samples / 4 before the shift; the pulses, the triangle, the
// VRC6 pulses and the FME7 share one table (buildShared). VRC7: below octave top(n) block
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
constexpr double PERIOD16_SCALE = 16.0; // the pulses' CPU / (16 f)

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

// The periods of the 2A03 and MMC5 pulses, the triangle, the VRC6 pulses
// and the FME7 from one octave of CPU / (16 f): a period of CPU / (32 f) is
// that of the octave above, so its reference octave is one lower. The
// reference is the lowest any of them needs, the fraction bits the fewest
// that all of them take exactly.
bool buildShared(std::vector<Kind>& family) {
    int lowest = 1000;
    for (Kind& k : family) {
        k.reference = referenceOctave({{1, k.reg}});
        lowest = std::min(lowest, k.reg.scale == PERIOD16_SCALE ? k.reference : k.reference + 1);
    }
    const PitchRegister unit{PitchUnit::PERIOD, PERIOD16_SCALE, 0.0, 0, 0};
    for (int fraction = 0; fraction <= FRACTION_BITS_MAX; ++fraction) {
        std::vector<int64_t> table;
        bool fits = true;
        for (int n = 0; n < NOTES; ++n) {
            table.push_back(
                std::llround(std::ldexp(exactValue(unit, NOTES * lowest + n), fraction)));
            fits = fits && table.back() < (int64_t{1} << VALUE_BITS);
        }
        bool all = fits;
        for (Kind& k : family) {
            k.reference = k.reg.scale == PERIOD16_SCALE ? lowest : lowest - 1;
            k.fraction = fraction;
            k.table = table;
            all = all && matches(k, {{1, k.reg}});
        }
        if (all) {
            return true;
        }
    }
    return false;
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
    // The kinds that share the table of CPU / (16 f) first, then one table each.
    std::vector<Kind> kinds = {
        kind("PULSE", PULSE_PERIOD),
        kind("TRIANGLE", TRIANGLE_PERIOD),
        kind("VRC6_PULSE", VRC6_PULSE_PERIOD),
        kind("FME7", FME7_PERIOD),
        kind("VRC6_SAW", VRC6_SAW_PERIOD),
        kind("FDS", FDS_PITCH),
        kind("NAMCO", namcoFrequency(1, NAMCO_LENGTH_STEP), true),
    };
    constexpr size_t SHARED = 4;
    std::vector<Kind> family(kinds.begin(), kinds.begin() + SHARED);
    if (!buildShared(family)) {
        std::fprintf(stderr, "make_pitch_tables: no shared table fits the pulses' periods\n");
        return 1;
    }
    std::copy(family.begin(), family.end(), kinds.begin());
    for (size_t i = SHARED; i < kinds.size(); ++i) {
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
                    "; (the build writes them again and a test compares): for each kind of pitch\n"
                    "; register the twelve notes of one reference octave as 24-bit fixed-point\n"
                    "; values, which the octave's distance shifts right (chips.s,\n"
                    "; note_pitch). The periods of the pulses, the triangle, the VRC6 pulses and\n"
                    "; the FME7 share the table of CPU / (16 f).\n\n");
    for (size_t i = 0; i < kinds.size(); ++i) {
        std::fprintf(f, "PITCH_%s%*s= %zu\n", kinds[i].name,
                     14 - static_cast<int>(std::strlen(kinds[i].name)), "", i);
    }
    const size_t n = kinds.size();
    const size_t vrc7_row = n - SHARED + 1;
    std::fprintf(f,
                 "PITCH_VRC7          = %zu\nPITCH_KINDS         = %zu\n"
                 "PITCH_VRC7_ROW      = %zu       ; the VRC7's row of the tables\n",
                 n, n + 1, vrc7_row);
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
    std::fprintf(f, "\n; Per kind but the VRC7: its row of the tables, the reference octave\n"
                    "; (signed), the fraction bits, PITCH_FREQUENCY for a value that rises with\n"
                    "; the pitch, the \"+ 1\" of a period to take off, and the register's range.\n"
                    "PITCH_FREQUENCY     = $80\n");
    row("pitch_row:", 0, n,
        [&](size_t i) { return i < SHARED ? 0 : static_cast<int>(i - SHARED + 1); });
    row("pitch_reference:", 0, n, [&](size_t i) { return kinds[i].reference; });
    row("pitch_fraction:", 0, n, [&](size_t i) { return kinds[i].fraction; });
    row("pitch_unit:", 0, n,
        [&](size_t i) { return kinds[i].reg.unit == PitchUnit::FREQUENCY ? 0x80 : 0; });
    row("pitch_plus:", 0, n, [&](size_t i) { return static_cast<int>(kinds[i].reg.offset); });
    row("pitch_lowest:", 0, n, [&](size_t i) { return kinds[i].reg.lowest; });
    row("pitch_highest_lo:", 0, n, [&](size_t i) { return kinds[i].reg.highest; });
    row("pitch_highest_mid:", 0, n, [&](size_t i) { return kinds[i].reg.highest >> 8; });
    row("pitch_highest_hi:", 0, n, [&](size_t i) { return kinds[i].reg.highest >> 16; });
    std::vector<int64_t> all = kinds[0].table;
    for (size_t i = SHARED; i < n; ++i) {
        all.insert(all.end(), kinds[i].table.begin(), kinds[i].table.end());
    }
    all.insert(all.end(), vrc7.table.begin(), vrc7.table.end());
    std::fprintf(
        f, "\n; The rows of notes, entry row × 12 + note, in three bytes from the low one.\n");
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
