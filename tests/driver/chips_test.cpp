// The chip writers of the 6502 sound driver (driver/chips.s) run in the
// tests' 6502 with a stand-in for the track player (chips_stub.s): the test
// fills the channel frame of each track from the driver model's own track
// players, makes the track's "y" writes through write_register and calls
// chip_update, and every frame's writes must be the model's, address and
// value, in order. The pitch routines are compared with the model's
// formulas for every note code, note envelope step and pitch offset.
// With VELMOC_CHIPS_PROFILE set in the environment the write-for-write
// tests also print the cycles of their worst frames by routine.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "format/track_layout.h"
#include "play/asm_image.h"
#include "play/chip_registers.h"
#include "play/driver_image.h"
#include "play/driver_model.h"
#include "play/playback.h"
#include "tests/cpu6502/cpu6502.h"
#include "tests/driver/console.h"
#include "tests/driver/score_generator.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using test::ScratchDir;
using namespace drivertest;

constexpr uint16_t CODE_START = 0x8100;
constexpr uint16_t TABLES_START = 0xa000; // the test's tables, all in one memory
constexpr uint16_t RAM_END = 0x0800;
constexpr int64_t CALL_CYCLES_MAX = 200000;
constexpr uint16_t VRC7_PORT_PAGE = 0x9000;

// The pitch kinds of driver/pitch_tables.inc.
enum PitchKind : uint8_t {
    PITCH_PULSE,
    PITCH_TRIANGLE,
    PITCH_VRC6_PULSE,
    PITCH_FME7,
    PITCH_VRC6_SAW,
    PITCH_FDS,
    PITCH_NAMCO,
};

std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Write {
    int64_t cycle;
    uint16_t address;
    uint8_t value;
};

// One flat memory: RAM below $0800 and the chip writers' part of the work
// RAM (from $6000: a "y" may write past it), the code and the test's tables
// above $8000; every write outside the RAM is logged.
class FlatBus : public cpu6502::Bus {
  public:
    uint8_t read(uint16_t address) override { return memory[address]; }
    void write(uint16_t address, uint8_t value, int64_t cycle) override {
        if (address < RAM_END || (address >= work_ram && address < work_ram_end)) {
            memory[address] = value;
        } else {
            writes.push_back({cycle, address, value});
        }
    }
    std::array<uint8_t, 0x10000> memory{};
    std::vector<Write> writes;
    uint32_t work_ram = 0, work_ram_end = 0; // the WRAM segment's bytes
};

// The chip writers' profile is printed when VELMOC_CHIPS_PROFILE is set.
bool profileWanted() {
    return std::getenv("VELMOC_CHIPS_PROFILE") != nullptr;
}

class ChipsRig {
  public:
    ChipsRig() : cpu_(bus_) {
        const std::string code = slurp(VELMOC_CHIPS_BINARY);
        std::copy(code.begin(), code.end(), bus_.memory.begin() + CODE_START);
        if (!labels_.read(VELMOC_CHIPS_LABELS)) {
            throw std::runtime_error(std::string(VELMOC_CHIPS_LABELS) + ": cannot be read");
        }
        bus_.work_ram = label("__WRAM_RUN__");
        bus_.work_ram_end = bus_.work_ram + label("__WRAM_SIZE__");
    }
    // Counts each instruction's cycles into `profile` (none: nullptr).
    void profile(Profile* profile) { profile_ = profile; }
    const DriverLabels& labels() const { return labels_; }
    uint16_t label(const std::string& name) const { return labels_.at(name); }
    std::vector<Write> call(const std::string& routine, uint8_t x = 0, uint8_t y = 0,
                            uint8_t a = 0) {
        bus_.writes.clear();
        cpu_.registers().x = x;
        cpu_.registers().y = y;
        cpu_.registers().a = a;
        cycles_ = profile_ == nullptr ? cpu_.call(label(routine), CALL_CYCLES_MAX)
                                      : profiledCall(label(routine));
        return bus_.writes;
    }
    int64_t cycles() const { return cycles_; }
    uint8_t& at(uint16_t address) { return bus_.memory[address]; }
    uint8_t& field(const std::string& array, int track) {
        return bus_.memory[label(array) + track];
    }

    // The song's tables where the driver finds them through the header.
    void load(const SongData& song) {
        next_ = TABLES_START;
        at(SONG_HEADER + HDR_CHIPS) = static_cast<uint8_t>(song.sound_generator);
        at(SONG_HEADER + HDR_DPCM_RESTSTOP) = song.dpcm_reststop ? 1 : 0;
        at(SONG_HEADER + HDR_N106_CHANNELS) = static_cast<uint8_t>(song.namco_channels);
        bool banked = false;
        for (const SongData::Sample& s : song.samples) {
            banked = banked || (s.defined && s.bank_4k >= 0);
        }
        at(SONG_HEADER + HDR_SAMPLES_BANKED) = banked ? 1 : 0;
        std::vector<std::vector<uint8_t>> data;
        for (const std::vector<uint8_t>& w : song.fds_wave_bytes) {
            data.push_back(w);
        }
        wordTable(TBL_FDS_WAVES, data);
        rowTable(TBL_FDS_EFFECTS, song.fds_effects);
        rowTable(TBL_FDS_MOD, song.fds_mod_tables);
        data.clear();
        std::vector<std::vector<uint8_t>> init;
        for (const SongData::NamcoWave& w : song.namco_waves) {
            data.push_back(w.defined ? w.bytes : std::vector<uint8_t>{});
            init.push_back({static_cast<uint8_t>(w.defined ? 8 - w.samples / 4 : 0),
                            static_cast<uint8_t>(w.address)});
        }
        wordTable(TBL_N106_WAVES, data);
        rowTable(TBL_N106_INIT, init);
        data.clear();
        for (size_t n = 0; n < song.vrc7_patches.size(); ++n) {
            data.push_back(song.vrc7_defined[n] ? std::vector<uint8_t>(song.vrc7_patches[n].begin(),
                                                                       song.vrc7_patches[n].end())
                                                : std::vector<uint8_t>{});
        }
        wordTable(TBL_VRC7_TONES, data);
        std::vector<std::vector<uint8_t>> rows, pages;
        bool paged = false;
        for (const SongData::Sample& s : song.samples) {
            rows.push_back(s.defined ? std::vector<uint8_t>{static_cast<uint8_t>(s.freq),
                                                            static_cast<uint8_t>(s.delta),
                                                            static_cast<uint8_t>(s.address),
                                                            static_cast<uint8_t>(s.length)}
                                     : std::vector<uint8_t>{0, 0, 0, 0});
            pages.push_back({static_cast<uint8_t>(std::max(0, s.bank_4k))});
            paged = paged || s.bank_4k >= 0;
        }
        rowTable(TBL_DPCM_ROWS, rows);
        if (paged) {
            rowTable(TBL_DPCM_BANKS, pages);
        }
    }

    // The channel frame of `track` as the track player leaves it.
    void frame(int track, const ChannelFrame& c) {
        uint8_t flags = 0;
        flags |= c.keyed ? CF_KEYED : 0;
        flags |= c.key_on ? CF_KEY_ON : 0;
        flags |= c.sample_stop ? CF_SAMPLE_STOP : 0;
        flags |= c.raw >= 0 ? CF_RAW : 0;
        flags |= c.volume >= 0 ? CF_VOLUME : 0;
        flags |= c.tone >= 0 ? CF_TONE : 0;
        flags |= c.hardware_envelope >= 0 ? CF_HW_ENV : 0;
        flags |= c.effect >= 0 ? CF_EFFECT : 0;
        field("cf_flags", track) = flags;
        field("cf_flags2", track) =
            (c.driver_m >= 0 ? CF2_DRIVER_M : 0) | (c.driver_w >= 0 ? CF2_DRIVER_W : 0);
        field("cf_note", track) = static_cast<uint8_t>(c.note);
        field("cf_arp", track) = static_cast<uint8_t>(c.arp);
        field("cf_raw_lo", track) = static_cast<uint8_t>(std::max(0, c.raw));
        field("cf_raw_hi", track) = static_cast<uint8_t>(std::max(0, c.raw) >> 8);
        ASSERT_GE(c.pitch_offset, INT16_MIN);
        ASSERT_LE(c.pitch_offset, INT16_MAX);
        field("cf_offset_lo", track) = static_cast<uint8_t>(c.pitch_offset);
        field("cf_offset_hi", track) = static_cast<uint8_t>(c.pitch_offset >> 8);
        field("cf_volume", track) = static_cast<uint8_t>(c.volume);
        field("cf_hw_env", track) = static_cast<uint8_t>(c.hardware_envelope);
        field("cf_tone", track) = static_cast<uint8_t>(c.tone);
        field("cf_mode", track) = static_cast<uint8_t>(c.mode);
        field("cf_sweep", track) = static_cast<uint8_t>(c.sweep);
        field("cf_effect", track) = static_cast<uint8_t>(c.effect);
        field("cf_driver_m", track) = static_cast<uint8_t>(c.driver_m);
        field("cf_driver_w", track) = static_cast<uint8_t>(c.driver_w);
        const long since = std::min(c.since_key, 0xffffL);
        field("cf_since_lo", track) = static_cast<uint8_t>(since);
        field("cf_since_hi", track) = static_cast<uint8_t>(since >> 8);
    }

    // One "y" write through write_register.
    std::vector<Write> poke(const Poke& p) {
        const uint16_t wa = label("write_address");
        at(wa) = static_cast<uint8_t>(p.address);
        at(wa + 1) = static_cast<uint8_t>(p.address >> 8);
        return call("write_register", 0, 0, static_cast<uint8_t>(p.value));
    }

  private:
    // As Cpu6502::call, an instruction at a time: the return address $0000
    // pushed by hand, the cycles counted from the call's start.
    int64_t profiledCall(uint16_t address) {
        cpu6502::Registers& r = cpu_.registers();
        const uint8_t top = r.s;
        at(static_cast<uint16_t>(0x100 + top)) = 0xff;
        at(static_cast<uint16_t>(0x100 + static_cast<uint8_t>(top - 1))) = 0xff;
        r.s = static_cast<uint8_t>(top - 2);
        r.pc = address;
        int64_t cycles = 0;
        while (r.pc != 0 || r.s != top) {
            const uint16_t pc = r.pc;
            const int step = cpu_.step();
            profile_->add(pc, step);
            cycles += step;
            if (cycles > CALL_CYCLES_MAX) {
                throw std::runtime_error("a call ran past its cycles");
            }
        }
        return cycles;
    }
    uint16_t place(const std::vector<uint8_t>& bytes) {
        const uint16_t where = next_;
        if (next_ + bytes.size() > 0xfff0) {
            throw std::runtime_error("the test's tables do not fit");
        }
        for (uint8_t b : bytes) {
            at(next_++) = b;
        }
        return where;
    }
    void entry(int table, uint16_t address, size_t count) {
        const uint16_t e = SONG_HEADER + HDR_TABLES + TABLE_ENTRY_SIZE * table;
        at(e) = static_cast<uint8_t>(address);
        at(e + 1) = static_cast<uint8_t>(address >> 8);
        at(e + 2) = 0;
        at(e + 3) = static_cast<uint8_t>(std::min<size_t>(count, 255));
    }
    void wordTable(int table, const std::vector<std::vector<uint8_t>>& items) {
        std::vector<uint8_t> words;
        for (const std::vector<uint8_t>& item : items) {
            const uint16_t a = item.empty() ? 0 : place(item);
            words.push_back(static_cast<uint8_t>(a));
            words.push_back(static_cast<uint8_t>(a >> 8));
        }
        entry(table, words.empty() ? 0 : place(words), items.size());
    }
    void rowTable(int table, const std::vector<std::vector<uint8_t>>& rows) {
        std::vector<uint8_t> bytes;
        for (const std::vector<uint8_t>& r : rows) {
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        entry(table, bytes.empty() ? 0 : place(bytes), rows.size());
    }

    FlatBus bus_;
    cpu6502::Cpu6502 cpu_;
    DriverLabels labels_;
    Profile* profile_ = nullptr;
    int64_t cycles_ = 0;
    uint16_t next_ = TABLES_START;
};

std::string show(const std::vector<RegisterWrite>& w, size_t from) {
    std::string text;
    char line[48];
    for (size_t i = from; i < w.size() && i < from + 8; ++i) {
        std::snprintf(line, sizeof line, " $%04x=$%02x", w[i].address, w[i].value);
        text += line;
    }
    return text;
}

// The gaps the VRC7 needs between its port writes within one call.
void expectVrc7Pacing(const std::vector<Write>& writes, const std::string& where) {
    int64_t last = -1;
    uint16_t last_port = 0;
    for (const Write& w : writes) {
        if (w.address != VRC7_SELECT && w.address != VRC7_DATA) {
            continue;
        }
        if (last >= 0) {
            const int64_t need = last_port == VRC7_DATA ? VRC7_DATA_WAIT : VRC7_SELECT_WAIT;
            EXPECT_GE(w.cycle - last, need) << where;
        }
        last = w.cycle;
        last_port = w.address;
    }
}

struct Compiled {
    AsmImage image;
    SongData song;
};

// What a score that velmoc refuses is to the test.
enum class Refusal { FAILS, PASSES_QUIETLY };

// Compiles `score` in `dir` (with the example sample beside it) and reads it
// back; false when velmoc refuses it (a failure of the test unless `refusal`
// lets it pass) or its output cannot be read.
bool compile(const ScratchDir& dir, const std::string& score, Compiled& out,
             Refusal refusal = Refusal::FAILS) {
    dir.write("song.mml", score);
    std::filesystem::copy_file(VELMOC_EXAMPLES "/kick.dmc", dir.file("kick.dmc"),
                               std::filesystem::copy_options::overwrite_existing);
    const std::string cmd =
        "cd '" + dir.path().string() + "' && '" VELMOC_COMPILER "' song.mml > out.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
        if (refusal == Refusal::FAILS) {
            ADD_FAILURE() << slurp(dir.file("out.txt"));
        }
        return false;
    }
    out.image.read(dir.file("define.inc"));
    out.image.read(dir.file("effect.h"));
    out.image.read(dir.file("song.h"));
    std::vector<std::string> errors;
    const bool ok = out.image.finish() && loadSongData(out.image, out.song, errors);
    EXPECT_TRUE(ok) << (errors.empty() ? "" : errors.front());
    return ok;
}

// The most cycles the chip writers took: in one chip_update call, and in
// one frame (every call of the frame, "y" writes included).
struct Cycles {
    int64_t call = 0;
    int64_t frame = 0;
    int64_t later_frame = 0; // after the first frame, which holds the start-up
    // Under VELMOC_CHIPS_PROFILE: the two worst frames' cycles by routine.
    std::string frame_profile, later_frame_profile;
    void keepWorst(const Cycles& other) {
        call = std::max(call, other.call);
        if (other.frame > frame) {
            frame = other.frame;
            frame_profile = other.frame_profile;
        }
        if (other.later_frame > later_frame) {
            later_frame = other.later_frame;
            later_frame_profile = other.later_frame_profile;
        }
    }
    void print(const std::string& name) const {
        if (profileWanted()) {
            std::cout << name << ": the worst frame by routine:\n"
                      << frame_profile << name << ": the worst later frame by routine:\n"
                      << later_frame_profile;
        }
    }
};

// Plays `frames` frames of the song on the model and on the chip writers and
// compares every frame's writes.
Cycles compareWrites(const Compiled& c, int frames, const std::string& name) {
    DriverModel model(c.image, c.song, 0xffffffffu);
    std::vector<TrackPlayer> players;
    for (const SongData::Track& t : c.song.tracks) {
        players.emplace_back(c.image, c.song, t);
    }
    ChipsRig rig;
    rig.load(c.song);
    rig.call("chip_init"); // INIT's part, before the first PLAY
    Cycles worst;
    std::unique_ptr<Profile> profile;
    for (int f = 0; f < frames; ++f) {
        if (profileWanted()) {
            profile = std::make_unique<Profile>();
            rig.profile(profile.get());
        }
        int64_t frame_cycles = 0;
        const FrameWrites expected = model.nextFrame();
        std::vector<RegisterWrite> got;
        auto keep = [&](const std::vector<Write>& writes) {
            for (const Write& w : writes) {
                got.push_back({0, w.address, w.value});
            }
        };
        if (f == 0) {
            keep(rig.call("chip_start_up"));
            frame_cycles += rig.cycles();
        }
        for (TrackPlayer& p : players) {
            const ChannelFrame& frame = p.tick();
            for (const Poke& poke : frame.pokes) {
                keep(rig.poke(poke));
                frame_cycles += rig.cycles();
            }
            rig.frame(p.index(), frame);
            const std::vector<Write> writes =
                rig.call("chip_update", static_cast<uint8_t>(p.index()));
            frame_cycles += rig.cycles();
            worst.call = std::max(worst.call, rig.cycles());
            expectVrc7Pacing(writes, name);
            keep(writes);
        }
        size_t i = 0;
        while (i < expected.size() && i < got.size() && expected[i].address == got[i].address &&
               expected[i].value == got[i].value) {
            ++i;
        }
        if (frame_cycles > worst.frame && profile) {
            worst.frame_profile = profile->text(rig.labels());
        }
        if (f > 0 && frame_cycles > worst.later_frame && profile) {
            worst.later_frame_profile = profile->text(rig.labels());
        }
        worst.frame = std::max(worst.frame, frame_cycles);
        if (f > 0) {
            worst.later_frame = std::max(worst.later_frame, frame_cycles);
        }
        if (i != expected.size() || i != got.size()) {
            ADD_FAILURE() << name << ": frame " << f << " differs at write " << i
                          << "\n  model:" << show(expected, i) << "\n  chips:" << show(got, i);
            return worst;
        }
    }
    return worst;
}

TEST(ChipWriters, EveryExampleWriteForWrite) {
    for (const char* name :
         {"demo", "fds", "vrc6", "vrc7", "namco106", "fme7", "mmc5", "all_chips"}) {
        ScratchDir dir;
        Compiled c;
        ASSERT_TRUE(compile(dir, slurp(std::string(VELMOC_EXAMPLES "/") + name + ".mml"), c));
        const Cycles worst = compareWrites(c, 1200, name);
        std::cout << name << ": worst frame of the chip writers " << worst.frame
                  << " cycles, after the first " << worst.later_frame << "\n";
        worst.print(name);
    }
}

// Scores that reach what the examples do not: sweeps, noise modes, "@n",
// every FME7 mode with "W", "M" and the envelope, FDS hardware envelopes
// and modulation, namco106 waves of every length with eight channels, VRC7
// ROM and custom tones, pitch offsets past the registers' ends.
struct Case {
    const char* name;
    const char* score;
};
const Case SCORES[] = {
    {"sweep and noise", "A t150 l16 s8,10 c d s8,9 e f s8,8 g a s0,8 v15 o2 c o8 b s15,15 c d\n"
                        "B @2 v10 s15,3 c4 s0,0 d8 r e\nC v0 c v8 d r8 e @n100 f @n2033 g\n"
                        "D v12 c d N1 e f N0 g @n13 a r b\n"},
    {"fme7 modes", "#EX-FME7\n@4 = {0 1 2 3}\n"
                   "X l8 W7 M20 @0 v15 c @1 d @2 e @3 f @@4 g a b v16 c v20 d v31 e r\n"
                   "Y l16 W31 @1 o3 c d e M1 v17 f g a r @0 o7 b o8 c\n"
                   "Z l4 @2 v9 o1 c o2 c r @3 d\n"},
    {"fds envelopes and modulation",
     "#EX-DISKFM\n@FM0 = {0 8 16 24 32 40 48 56 63 56 48 40 32 24 16 8 0 8 16 24 32 40 48 56 "
     "63 56 48 40 32 24 16 8 0 8 16 24 32 40 48 56 63 56 48 40 32 24 16 8 0 8 16 24 32 40 48 "
     "56 63 56 48 40 32 24 16 8}\n"
     "@FM1 = {63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 "
     "63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0 63 0}\n"
     "@MW0 = {7 7 7 7 1 1 1 1 0 0 0 0 1 1 1 1 7 7 7 7 1 1 1 1 0 0 0 0 1 1 1 1}\n"
     "@MW1 = {0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7}\n"
     "@MH0 = {3, $123, 20, 0}\n@MH1 = {0, 40, 63, 1}\n@V0 = {0 10 20 30 40 63 | 50}\n"
     "P l8 @0 v15 c d @1 MH0 e4 f4 g MH1 a b MHOF c EH1,5 d e EH0,5 f g v31 a @v0 b @0 r c\n"},
    {"namco106 waves",
     "#EX-NAMCO106 8\n@N0 = {0, 0 15 0 15}\n@N1 = {1, 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15}\n"
     "@N2 = {0, 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15}\n"
     "P l8 @0 v15 c d @1 e f @2 g a\nQ l8 @1 v8 o5 c d @0 e\nR l16 @2 v4 o2 c d e f\n"
     "S @3 c\nT @2 v15 o8 b\nU @1 o1 c\nV @0 c\nW v1 d\n"},
    {"vrc7 tones",
     "#EX-VRC7\n@OP0 = {$21 $21 $1c $07 $f0 $f0 $00 $00}\n@OP2 = {1 2 3 4 5 6 7 8}\n"
     "G l8 @3 v15 c d @0 e f @5 g a o1 c o8 b @2 c\nH l16 @0 v8 c d e r f @12 g @2 a\n"
     "I @1 @n1500 c @n2033 d\n"},
};

// The chip writers' stress score (tests/driver/chips_stress.mml): every chip
// at once, busy.
TEST(ChipWriters, StressScoreWriteForWrite) {
    ScratchDir dir;
    Compiled c;
    ASSERT_TRUE(compile(dir, slurp(VELMOC_STRESS_SCORE), c));
    const Cycles worst = compareWrites(c, 1200, "stress");
    std::cout << "stress: worst frame of the chip writers " << worst.frame
              << " cycles, after the first " << worst.later_frame << "\n";
    worst.print("stress");
}

TEST(ChipWriters, ScoresOfEveryChipWriteForWrite) {
    for (const Case& s : SCORES) {
        ScratchDir dir;
        Compiled c;
        ASSERT_TRUE(compile(dir, s.score, c)) << s.name;
        compareWrites(c, 400, s.name);
    }
}

// Random scores of both kinds (tests/driver/score_generator.h), each played
// long enough for its passages to come back.
TEST(ChipWriters, GeneratedScoresWriteForWrite) {
    constexpr int FRAMES = 900;
    drivertest::ScoreGenerator generator(20270104);
    int compiled = 0;
    Cycles worst;
    for (int i = 0; compiled < VELMOC_CHIPS_RANDOM_SCORES && i < 3 * VELMOC_CHIPS_RANDOM_SCORES;
         ++i) {
        const drivertest::ScoreKind kind =
            i % 2 == 0 ? drivertest::ScoreKind::CLEAN : drivertest::ScoreKind::EVERY_COMMAND;
        const std::string score = generator.score(kind, "kick.dmc");
        ScratchDir dir;
        Compiled c;
        if (!compile(dir, score, c, Refusal::PASSES_QUIETLY)) {
            continue;
        }
        ++compiled;
        const std::string name = "score " + std::to_string(i);
        worst.keepWorst(compareWrites(c, FRAMES, name));
        if (HasFailure()) {
            ADD_FAILURE() << name << ":\n" << score;
            return;
        }
    }
    // The scores velmoc refuses (one with a bank out of range, say) are not counted.
    EXPECT_EQ(compiled, VELMOC_CHIPS_RANDOM_SCORES);
    std::cout << compiled << " scores compiled and alike; worst chip_update " << worst.call
              << " cycles, worst frame " << worst.frame << ", after the first " << worst.later_frame
              << "\n";
    worst.print("generated scores");
}

// ---------------------------------------------------------------- pitch

// The model's value of a pitch register for a note code, note envelope and
// offset.
int modelPitch(const PitchRegister& reg, int note, int arp, int offset) {
    return withPitchOffset(reg, pitchValue(reg, noteHz(noteSemitone(note) + arp)), offset);
}

// The pitch routines of a song with namco106 channels (1-8) and nothing
// else, after INIT.
class PitchRig {
  public:
    explicit PitchRig(int namco_channels = 1) {
        SongData song;
        song.sound_generator = CHIP_N106;
        song.namco_channels = namco_channels;
        rig_.load(song);
        rig_.call("chip_init");
    }
    // The driver's value for track 0's frame; namco106: of a wave of
    // `samples` samples (4-32).
    int value(PitchKind kind, int note, int arp, int offset, int samples = 4) {
        set(note, arp, offset, -1);
        rig_.at(rig_.label("namco_row")) = static_cast<uint8_t>((samples / 4 - 1) * 12);
        rig_.call("note_pitch", 0, kind);
        const uint16_t p = rig_.label("pitch_value");
        return rig_.at(p) | rig_.at(p + 1) << 8 | rig_.at(p + 2) << 16;
    }
    int raw(PitchKind kind, int raw_value, int offset) {
        set(0, 0, offset, raw_value);
        rig_.call("note_pitch", 0, kind);
        const uint16_t p = rig_.label("pitch_value");
        return rig_.at(p) | rig_.at(p + 1) << 8 | rig_.at(p + 2) << 16;
    }
    Vrc7Pitch vrc7(int note, int arp, int offset, int raw_value = -1) {
        set(note, arp, offset, raw_value);
        rig_.call("vrc7_pitch", 0);
        const uint16_t p = rig_.label("pitch_value");
        return {rig_.at(rig_.label("vrc7_block")), rig_.at(p) | rig_.at(p + 1) << 8};
    }

  private:
    void set(int note, int arp, int offset, int raw_value) {
        ChannelFrame c;
        c.keyed = true;
        c.note = note;
        c.arp = arp;
        c.pitch_offset = offset;
        c.raw = raw_value;
        rig_.frame(0, c);
    }
    ChipsRig rig_;
};

struct KindCase {
    PitchKind kind;
    PitchRegister reg;
};
const KindCase KINDS[] = {
    {PITCH_PULSE, PULSE_PERIOD},
    {PITCH_TRIANGLE, TRIANGLE_PERIOD},
    {PITCH_VRC6_PULSE, VRC6_PULSE_PERIOD},
    {PITCH_VRC6_SAW, VRC6_SAW_PERIOD},
    {PITCH_FME7, FME7_PERIOD},
    {PITCH_FDS, FDS_PITCH},
    {PITCH_NAMCO, namcoFrequency(1, 4)},
};
constexpr int NOTE_CODE_TOP = 0x8f;
constexpr int ARP_REACH = 127;

TEST(DriverPitch, EveryNoteCodeAndArpOfEveryKind) {
    PitchRig pitch;
    for (const KindCase& k : KINDS) {
        int wrong = 0;
        for (int note = 0; note <= NOTE_CODE_TOP; ++note) {
            for (int arp = -ARP_REACH; arp <= ARP_REACH; ++arp) {
                const int want = modelPitch(k.reg, note, arp, 0);
                const int got = pitch.value(k.kind, note, arp, 0);
                if (got != want && ++wrong < 5) {
                    ADD_FAILURE() << "kind " << int(k.kind) << " note " << note << " arp " << arp
                                  << ": " << got << " for " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "kind " << int(k.kind);
    }
}

// Each semitone the driver can reach, once.
std::vector<std::pair<int, int>> semitones() {
    std::vector<std::pair<int, int>> notes;
    for (int s = noteSemitone(0x0c) - ARP_REACH; s <= noteSemitone(0x8b) + ARP_REACH; ++s) {
        const int base = std::clamp(s, noteSemitone(0x0c), noteSemitone(0x8b));
        const int code = base < 0 ? 16 + base : base / 12 * 16 + base % 12; // $0c-$0f lie below c
        notes.push_back({code, s - base});
    }
    return notes;
}

TEST(DriverPitch, NamcoForEveryChannelCountAndWaveLength) {
    for (int channels = 1; channels <= 8; ++channels) {
        PitchRig pitch(channels);
        for (int length = 4; length <= 32; length += 4) {
            const PitchRegister reg = namcoFrequency(channels, length);
            for (const auto& [note, arp] : semitones()) {
                ASSERT_EQ(pitch.value(PITCH_NAMCO, note, arp, 0, length),
                          modelPitch(reg, note, arp, 0))
                    << channels << " channels, " << length << " samples, note " << note << " arp "
                    << arp;
            }
        }
    }
}

TEST(DriverPitch, OffsetsWithinEveryRegistersRange) {
    PitchRig pitch;
    std::vector<int> offsets = {INT16_MIN, INT16_MIN + 1, -5000, -4096, 4096, 5000, INT16_MAX};
    for (int d = -600; d <= 600; ++d) {
        offsets.push_back(d);
    }
    for (const KindCase& k : KINDS) {
        for (const auto& [note, arp] : semitones()) {
            for (int offset : offsets) {
                ASSERT_EQ(pitch.value(k.kind, note, arp, offset),
                          modelPitch(k.reg, note, arp, offset))
                    << "kind " << int(k.kind) << " note " << note << " arp " << arp << " offset "
                    << offset;
            }
        }
        // "@n": the raw value kept within the range, then the offset.
        for (int raw : {0, 1, 2, 100, 2047}) {
            for (int offset : {-3000, -1, 0, 1, 3000}) {
                const int want =
                    withPitchOffset(k.reg, std::clamp(raw, k.reg.lowest, k.reg.highest), offset);
                EXPECT_EQ(pitch.raw(k.kind, raw, offset), want) << int(k.kind) << " " << raw;
            }
        }
    }
}

TEST(DriverPitch, Vrc7BlockAndFnumber) {
    PitchRig pitch;
    for (int note = 0; note <= NOTE_CODE_TOP; ++note) {
        for (int arp = -ARP_REACH; arp <= ARP_REACH; ++arp) {
            for (int offset : {0, -700, -3, 5, 600, INT16_MIN, INT16_MAX}) {
                Vrc7Pitch want = vrc7Pitch(noteHz(noteSemitone(note) + arp));
                want.fnumber = std::clamp(want.fnumber - offset, 0, VRC7_FNUMBER_TOP);
                const Vrc7Pitch got = pitch.vrc7(note, arp, offset);
                ASSERT_EQ(got.block, want.block) << note << " " << arp << " " << offset;
                ASSERT_EQ(got.fnumber, want.fnumber) << note << " " << arp << " " << offset;
            }
        }
    }
    // "@n": block in bits 9-10, F-number in 0-8.
    const Vrc7Pitch raw = pitch.vrc7(0, 0, 10, 0x5ff);
    EXPECT_EQ(raw.block, 2);
    EXPECT_EQ(raw.fnumber, 0x1ff - 10);
}

// The first writes of a song with every chip, worked out by hand from the
// model's list: the 2A03, VRC6, FDS, MMC5 and namco106 (4 channels: $7f =
// 3 × 16), and the sample banks.
TEST(ChipWriters, StartUpWrites) {
    ChipsRig rig;
    SongData song;
    song.sound_generator = 0x3f;
    song.namco_channels = 4;
    song.samples.resize(1);
    song.samples[0].defined = true;
    song.samples[0].bank_4k = 4;
    rig.load(song);
    ASSERT_TRUE(rig.call("chip_init").empty());
    const std::vector<Write> w = rig.call("chip_start_up");
    const std::vector<std::pair<uint16_t, uint8_t>> want = {
        {0x4015, 0x0f}, {0x4017, 0x40}, {0x9003, 0x00}, {0x4023, 0x83}, {0x408a, 0xe8},
        {0x4084, 0x80}, {0x4087, 0x80}, {0x5015, 0x03}, {0xf800, 0x7f}, {0x4800, 0x30},
        {0x5ffc, 4},    {0x5ffd, 5},    {0x5ffe, 6},    {0x5fff, 7}};
    ASSERT_EQ(w.size(), want.size());
    for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].address, want[i].first) << i;
        EXPECT_EQ(w[i].value, want[i].second) << i;
    }
}

// Back-to-back VRC7 writes through write_register keep the chip's gaps: 42
// cycles after the data port, 6 after the address port.
TEST(ChipWriters, Vrc7PortsArePaced) {
    ChipsRig rig;
    rig.load(SongData{});
    std::vector<Write> all;
    int64_t base = 0;
    for (uint16_t port : {VRC7_SELECT, VRC7_DATA, VRC7_DATA, VRC7_SELECT, VRC7_SELECT}) {
        for (const Write& w : rig.poke({port, 0x12})) {
            all.push_back({base + w.cycle, w.address, w.value});
        }
        // The next call starts where this one's RTS ends, as a caller's next
        // JSR would at the soonest.
        base += rig.cycles();
    }
    ASSERT_EQ(all.size(), 5u);
    expectVrc7Pacing(all, "pokes");
    EXPECT_EQ(static_cast<uint16_t>(VRC7_PORT_PAGE + 0x30), VRC7_DATA);
}

} // namespace
} // namespace velmoc
