// The driver model's register writes for small scores, each expected write
// worked out by hand from the byte-code and the chips' formulas (CPU clock
// 21477272 / 12 = 1789772.67 Hz; 30 frames a quarter note at tempo 120):
//   2A03 pulse   t = CPU / (16 f) - 1     triangle  t = CPU / (32 f) - 1
//   VRC6 saw     t = CPU / (14 f) - 1     FME7      P = CPU / (32 f)
//   FDS          p = f × 4194304 / CPU    namco106  v = f × 15 × 65536 × N × L / CPU
//   VRC7         F-number = f × 2^(19 - block) / 49716, the lowest block that fits 511
// Written o4 a is 440 Hz: pulse 253.23 → 253 ($fd), triangle 126.11 → 126
// ($7e), saw 289.55 → 290 ($122), FME7 127.11 → 127 ($7f), FDS 1031.14 → 1031
// ($407), namco106 (1 channel, 16 samples) 3866.75 → 3867 ($f1b), VRC7 block
// 3 gives 580 (too big), block 4 gives 290.0 → 290 ($122).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "format/track_layout.h"
#include "play/asm_image.h"
#include "play/chip_registers.h"
#include "play/driver_model.h"
#include "play/playback.h"
#include "play/song_render.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using test::ScratchDir;

std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct WritesRun {
    int status = -1;
    std::string output;
    std::string dump;
};

// Runs velmoc-play on `score` (as song.mml) with the list of writes in writes.txt.
WritesRun playWrites(const ScratchDir& dir, const std::string& score, const std::string& options) {
    dir.write("song.mml", score);
    const std::string cmd = "cd '" + dir.path().string() + "' && '" VELMOC_PLAY "' " + options +
                            " --dump-writes writes.txt song.mml > out.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    WritesRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.output = slurp(dir.file("out.txt"));
    r.dump = slurp(dir.file("writes.txt"));
    return r;
}

// The writes of one frame as "$AAAA = $VV", in order.
std::vector<std::string> frameWrites(const std::string& dump, long frame) {
    std::vector<std::string> writes;
    std::istringstream in(dump);
    std::string line;
    const std::string head = "frame " + std::to_string(frame) + " cycle ";
    while (std::getline(in, line)) {
        if (line.compare(0, head.size(), head) == 0) {
            writes.push_back(line.substr(line.find('$')));
        }
    }
    return writes;
}

using Writes = std::vector<std::string>;

// The start-up writes that begin every song's first frame.
const Writes START = {"$4015 = $0f", "$4017 = $40"};

Writes operator+(Writes a, const Writes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FrameCase {
    const char* what;
    std::string score;
    const char* tracks;
    long frame;
    Writes expected;
};

void expectFrames(const FrameCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const FrameCase& c = cases[i];
        ScratchDir dir;
        std::filesystem::copy_file(VELMOC_EXAMPLES "/kick.dmc", dir.file("kick.dmc"));
        const WritesRun r = playWrites(dir, c.score, std::string("--tracks ") + c.tracks);
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.output;
        EXPECT_EQ(frameWrites(r.dump, c.frame), c.expected) << c.what << " frame " << c.frame;
    }
}

TEST(DriverWrites, TheBuiltInChannels) {
    const FrameCase cases[] = {
        // $4000: duty 2 (none given) << 6, $30 (halt, constant volume), volume 15;
        // $4001: the sweep byte $08 that starts tracks A and B; $4003: length
        // index 1 ($08) and the period's high bits.
        {"first pulse", "A o4 a4 r4\n", "A", 0,
         START + Writes{"$4000 = $bf", "$4001 = $08", "$4002 = $fd", "$4003 = $08"}},
        {"first pulse, the frames between", "A o4 a4 r4\n", "A", 29, {}},
        {"first pulse, the rest", "A o4 a4 r4\n", "A", 30, {"$4000 = $b0"}},
        // Duty 1, volume 10; o5 a: 1789772.67 / (16 × 880) - 1 = 126.11.
        {"second pulse", "B @1 v10 o5 a4\n", "B", 0,
         START + Writes{"$4004 = $7a", "$4005 = $08", "$4006 = $7e", "$4007 = $08"}},
        // o1 a is 55 Hz: 1789772.67 / (16 × 55) - 1 = 2032.83 → 2033 = $7f1.
        {"o1 a", "A o1 a4\n", "A", 0,
         START + Writes{"$4000 = $bf", "$4001 = $08", "$4002 = $f1", "$4003 = $0f"}},
        // o1 b: 61.74 Hz, 1810.8 → 1811 = $713.
        {"o1 b", "A o1 b4\n", "A", 0,
         START + Writes{"$4000 = $bf", "$4001 = $08", "$4002 = $13", "$4003 = $0f"}},
        // The sweep "s9,10" is the byte $9a, written again at each key on.
        {"sweep", "A s9,10 o4 a8 a8\n", "A", 15, {"$4001 = $9a", "$4002 = $fd", "$4003 = $08"}},
        {"triangle", "C o4 a4 r4\n", "C", 0,
         START + Writes{"$4008 = $ff", "$400a = $7e", "$400b = $08"}},
        {"triangle rest", "C o4 a4 r4\n", "C", 30, {"$4008 = $80"}},
        {"triangle at volume 0", "C v0 o4 a4\n", "C", 0,
         START + Writes{"$4008 = $80", "$400a = $7e", "$400b = $08"}},
        // Volume 10 with $30; "N1": the short mode ($80) with index 4 of n4.
        {"short noise", "D v10 N1 n4 N0 n9\n", "D", 0,
         START + Writes{"$400c = $3a", "$400e = $84", "$400f = $08"}},
        {"long noise", "D v10 N1 n4 N0 n9\n", "D", 30, {"$400e = $09", "$400f = $08"}},
        // The sample row of kick.dmc: rate 15, delta 0, address 0, length
        // byte (577 - 1) / 16 = $24.
        {"sample", "@DPCM0 = { \"kick.dmc\" 15 }\nE o2 c4\n", "E", 0,
         START + Writes{"$4015 = $0f", "$4010 = $0f", "$4011 = $00", "$4012 = $00", "$4013 = $24",
                        "$4015 = $1f"}},
        // Rate 14 with the loop (mode 1, $40), a start level of 255 kept.
        {"looped sample", "@DPCM1 = { \"kick.dmc\" 14 0 255 1 }\nE o2 c+4\n", "E", 0,
         START + Writes{"$4015 = $0f", "$4010 = $4e", "$4012 = $00", "$4013 = $24", "$4015 = $1f"}},
        {"sample stopped by a rest",
         "#DPCM-RESTSTOP\n@DPCM0 = { \"kick.dmc\" 15 }\nE o2 c4 r4\n",
         "E",
         30,
         {"$4015 = $0f"}},
        // Track F has no channel; its "y" writes come after track A's.
        {"poke", "F y$4011,$40\nA o4 a4\n", "AF", 0,
         START + Writes{"$4000 = $bf", "$4001 = $08", "$4002 = $fd", "$4003 = $08", "$4011 = $40"}},
    };
    expectFrames(cases, std::size(cases));
}

TEST(DriverWrites, TheExpansionChips) {
    const std::string fds_wave =
        "@FM0 = {\n"
        " 0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 "
        "29 30 31\n"
        "32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 "
        "61 62 63 }\n";
    Writes wave_load = {"$4089 = $80"};
    for (int k = 0; k < 64; ++k) {
        char w[32];
        std::snprintf(w, sizeof w, "$%04x = $%02x", 0x4040 + k, k);
        wave_load.push_back(w);
    }
    wave_load.push_back("$4089 = $00");
    const Writes fds_start =
        START + Writes{"$4023 = $83", "$408a = $e8", "$4084 = $80", "$4087 = $80"};
    // "@MH0 = { 2, $123, 63, 1 }": after 2 frames $4084 = 63 + $80, $4085 = 0,
    // $4087 = $80, the 32 values of "@MW1" to $4088, $4086 = $23, $4087 = $01.
    Writes modulation = {"$4084 = $bf", "$4085 = $00", "$4087 = $80"};
    for (int k = 0; k < 32; ++k) {
        modulation.push_back(std::string("$4088 = $0") + std::to_string(k % 8));
    }
    modulation = modulation + Writes{"$4086 = $23", "$4087 = $01"};
    const std::string fds_mod = "@MW1 = { 0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7\n"
                                "0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7 }\n@MH0 = { 2, $123, 63, 1 }\n";
    const std::string fds = "#EX-DISKFM\n" + fds_wave + fds_mod;
    const std::string fds_score = fds + "P @0 v20 MH0 o4 a4 EH0,5 a4 EH1,9 a4\n";
    const std::string fds_again = fds + "P @0 v20 o4 a4 @0 a4\n";
    const std::string namco = "#EX-NAMCO106 2\n@N0 = { 1, 0 1 2 3 4 5 6 7 }\n";
    const FrameCase cases[] = {
        // Duty 5 << 4, volume 15; the period's high bits with the enable bit.
        {"VRC6 pulse", "#EX-VRC6\nM @5 o4 a4\n", "M", 0,
         START + Writes{"$9003 = $00", "$9000 = $5f", "$9001 = $fd", "$9002 = $80"}},
        {"VRC6 second pulse", "#EX-VRC6\nN v3 o4 a4\n", "N", 0,
         START + Writes{"$9003 = $00", "$a000 = $23", "$a001 = $fd", "$a002 = $80"}},
        // The saw's rate is the volume.
        {"VRC6 saw", "#EX-VRC6\nO v20 o4 a4\n", "O", 0,
         START + Writes{"$9003 = $00", "$b000 = $14", "$b001 = $22", "$b002 = $81"}},
        // Instrument 3 and attenuation 15 - 12; F-number 290 = $122 at block
        // 4: $20 = key $10 | 4 << 1 | 1.
        {"VRC7 key on", "#EX-VRC7\nG @3 v12 o4 a4 r4 o1 a4\n", "G", 0,
         START + Writes{"$9010 = $30", "$9030 = $33", "$9010 = $10", "$9030 = $22", "$9010 = $20",
                        "$9030 = $19"}},
        {"VRC7 key off",
         "#EX-VRC7\nG @3 v12 o4 a4 r4 o1 a4\n",
         "G",
         30,
         {"$9010 = $20", "$9030 = $09"}},
        // o1 a, 55 Hz: block 0 gives 580.0, block 1 gives 290 again.
        {"VRC7 o1 a",
         "#EX-VRC7\nG @3 v12 o4 a4 r4 o1 a4\n",
         "G",
         60,
         {"$9010 = $20", "$9030 = $13"}},
        // A note on a held key lets it go first.
        {"VRC7 key again",
         "#EX-VRC7\nG @3 o4 a4 o5 a4\n",
         "G",
         30,
         {"$9010 = $20", "$9030 = $09", "$9010 = $20", "$9030 = $1b"}},
        // "@OP1" goes to the custom instrument $00-$07, played as instrument 0.
        {"VRC7 own tone", "#EX-VRC7\n@OP1 = { $21 $21 $1c $07 $f0 $f0 $00 $00 }\nG @1 o4 a4\n", "G",
         0,
         START + Writes{"$9010 = $00", "$9030 = $21", "$9010 = $01", "$9030 = $21", "$9010 = $02",
                        "$9030 = $1c", "$9010 = $03", "$9030 = $07", "$9010 = $04", "$9030 = $f0",
                        "$9010 = $05", "$9030 = $f0", "$9010 = $06", "$9030 = $00", "$9010 = $07",
                        "$9030 = $00", "$9010 = $30", "$9030 = $00", "$9010 = $10", "$9030 = $22",
                        "$9010 = $20", "$9030 = $19"}},
        // Two channels: the count 2 - 1 in $7f's bits 6-4. The 8 samples at
        // position 1 lie at sample 8, bytes 4 to 7; channel 1 (track P) at
        // $78-$7f: 440 × 15 × 65536 × 2 × 8 / 1789772.67 = 3866.75, length
        // 256 - 8 = $f8.
        {"namco106", namco + "P @0 v9 o4 a4\n", "P", 0,
         START + Writes{"$f800 = $7f", "$4800 = $10", "$f800 = $04", "$4800 = $10", "$f800 = $05",
                        "$4800 = $32", "$f800 = $06", "$4800 = $54", "$f800 = $07", "$4800 = $76",
                        "$f800 = $78", "$4800 = $1b", "$f800 = $7a", "$4800 = $0f", "$f800 = $7c",
                        "$4800 = $f8", "$f800 = $7e", "$4800 = $08", "$f800 = $7f", "$4800 = $19"}},
        // Track Q is channel 2, the eight bytes below ($70-$77); o5 a with 2
        // channels of 8 samples: 7733.50 → 7733 = $1e35.
        {"namco106 channel 2", namco + "Q @0 o5 a4\n", "Q", 0,
         START + Writes{"$f800 = $7f", "$4800 = $10", "$f800 = $04", "$4800 = $10", "$f800 = $05",
                        "$4800 = $32", "$f800 = $06", "$4800 = $54", "$f800 = $07", "$4800 = $76",
                        "$f800 = $70", "$4800 = $35", "$f800 = $72", "$4800 = $1e", "$f800 = $74",
                        "$4800 = $f8", "$f800 = $76", "$4800 = $08", "$f800 = $77", "$4800 = $0f"}},
        // The mixer $38 (tones on, noise off), period 127, volume 12; then
        // "@1" (noise only: tone A off, noise A on: $31), "W5" the noise
        // period, "M3" the envelope period $0300, and volume 20: the
        // envelope drives channel A with shape 4.
        {"FME7 tone", "#EX-FME7\nX v12 o4 a4 @1 W5 v20 M3 a4\n", "X", 0,
         START + Writes{"$c000 = $07", "$e000 = $38", "$c000 = $00", "$e000 = $7f", "$c000 = $01",
                        "$e000 = $00", "$c000 = $08", "$e000 = $0c"}},
        {"FME7 noise and envelope",
         "#EX-FME7\nX v12 o4 a4 @1 W5 v20 M3 a4\n",
         "X",
         30,
         {"$c000 = $07", "$e000 = $31", "$c000 = $06", "$e000 = $05", "$c000 = $0b", "$e000 = $00",
          "$c000 = $0c", "$e000 = $03", "$c000 = $0d", "$e000 = $04", "$c000 = $08",
          "$e000 = $10"}},
        // Channel C: period registers 4 and 5, volume register 10; o5 a:
        // 1789772.67 / (32 × 880) = 63.56 → 64.
        {"FME7 third channel", "#EX-FME7\nZ v5 o5 a4\n", "Z", 0,
         START + Writes{"$c000 = $07", "$e000 = $38", "$c000 = $04", "$e000 = $40", "$c000 = $05",
                        "$e000 = $00", "$c000 = $0a", "$e000 = $05"}},
        {"MMC5", "#EX-MMC5\na @1 v10 o4 a4\n", "a", 0,
         START + Writes{"$5015 = $03", "$5000 = $7a", "$5002 = $fd", "$5003 = $08"}},
        {"MMC5 second pulse", "#EX-MMC5\nb o4 a4\n", "b", 0,
         START + Writes{"$5015 = $03", "$5004 = $bf", "$5006 = $fd", "$5007 = $08"}},
        // The wave, pitch 1031 = $407, gain 20.
        {"FDS", fds_score, "P", 0,
         fds_start + wave_load + Writes{"$4082 = $07", "$4083 = $04", "$4080 = $94"}},
        {"FDS modulation", fds_score, "P", 2, modulation},
        // "EH0,5": from gain 32 down at speed 5; the key on stops the modulation.
        {"FDS hardware envelope",
         fds_score,
         "P",
         30,
         {"$4080 = $a0", "$4080 = $05", "$4084 = $80", "$4087 = $80"}},
        {"FDS modulation again", fds_score, "P", 32, modulation},
        // "EH1,9": from gain 0 up, $40 + 9.
        {"FDS envelope up",
         fds_score,
         "P",
         60,
         {"$4080 = $80", "$4080 = $49", "$4084 = $80", "$4087 = $80"}},
        // The wave in the wave RAM is not loaded again.
        {"FDS wave kept", fds_again, "P", 30, {}},
    };
    expectFrames(cases, std::size(cases));
}

TEST(DriverWrites, PitchEffectsCountInTheChipsOwnSteps) {
    // "D5" adds 5 steps of each chip's pitch register, lowering the pitch: a
    // period grows, a frequency value or F-number shrinks.
    const FrameCase cases[] = {
        {"pulse", "A D5 o4 a4\n", "A", 0,
         START + Writes{"$4000 = $bf", "$4001 = $08", "$4002 = $02", "$4003 = $09"}},
        {"pulse, minus", "A D-5 o4 a4\n", "A", 0,
         START + Writes{"$4000 = $bf", "$4001 = $08", "$4002 = $f8", "$4003 = $08"}},
        {"VRC7 F-number", "#EX-VRC7\nG @3 D5 o4 a4\n", "G", 0,
         START + Writes{"$9010 = $30", "$9030 = $30", "$9010 = $10", "$9030 = $1d", "$9010 = $20",
                        "$9030 = $19"}},
        {"FME7 period", "#EX-FME7\nX D5 o4 a4\n", "X", 0,
         START + Writes{"$c000 = $07", "$e000 = $38", "$c000 = $00", "$e000 = $84", "$c000 = $01",
                        "$e000 = $00", "$c000 = $08", "$e000 = $0f"}},
        {"VRC6 period", "#EX-VRC6\nO D5 o4 a4\n", "O", 0,
         START + Writes{"$9003 = $00", "$b000 = $1f", "$b001 = $27", "$b002 = $81"}},
        {"FDS pitch", "#EX-DISKFM\nP D5 o4 a4\n", "P", 0,
         START + Writes{"$4023 = $83", "$408a = $e8", "$4084 = $80", "$4087 = $80", "$4082 = $02",
                        "$4083 = $04", "$4080 = $a0"}},
        // No wave: 32 samples (256 - 32 = $e0) from address 0,
        // 440 × 15 × 65536 × 1 × 32 / 1789772.67 = 7733.50 → 7733 - 5 = $1e30.
        {"namco106 frequency", "#EX-NAMCO106 1\nP D5 o4 a4\n", "P", 0,
         START + Writes{"$f800 = $7f", "$4800 = $00", "$f800 = $78", "$4800 = $30", "$f800 = $7a",
                        "$4800 = $1e", "$f800 = $7c", "$4800 = $e0", "$f800 = $7e", "$4800 = $00",
                        "$f800 = $7f", "$4800 = $0f"}},
        // The pitch envelope's first value 10, then 0: 263 = $107, then 253.
        {"pitch envelope", "@EP0 = { 10 | 0 }\nA EP0 o4 a4\n", "A", 0,
         START + Writes{"$4000 = $bf", "$4001 = $08", "$4002 = $07", "$4003 = $09"}},
        {"pitch envelope, later",
         "@EP0 = { 10 | 0 }\nA EP0 o4 a4\n",
         "A",
         1,
         {"$4002 = $fd", "$4003 = $08"}},
        // Note envelope: 12 semitones up, o5 a = 126 ($7e), then back.
        {"note envelope", "@EN0 = { 12 | 0 }\nA EN0 o4 a4\n", "A", 0,
         START + Writes{"$4000 = $bf", "$4001 = $08", "$4002 = $7e", "$4003 = $08"}},
        // "@MP0 = { 10 4 6 }": 10 frames of nothing, then 6 × p / 4 for the
        // triangle position p: frame 11 p = 1 (+1), frame 14 p = 4 (+6),
        // frame 22 p = -4 (-6); on the VRC7 the F-number moves the other way.
        {"LFO before its delay", "@MP0 = { 10 4 6 }\nA MP0 o4 a1\n", "A", 10, {}},
        {"LFO starting", "@MP0 = { 10 4 6 }\nA MP0 o4 a1\n", "A", 11, {"$4002 = $fe"}},
        // Frame 12 (+3) already crossed 256 and wrote $4003 = $09.
        {"LFO top", "@MP0 = { 10 4 6 }\nA MP0 o4 a1\n", "A", 14, {"$4002 = $03"}},
        {"LFO bottom", "@MP0 = { 10 4 6 }\nA MP0 o4 a1\n", "A", 22, {"$4002 = $f7"}},
        {"LFO on the VRC7",
         "#EX-VRC7\n@MP0 = { 10 4 6 }\nG @3 MP0 o4 a1\n",
         "G",
         14,
         {"$9010 = $10", "$9030 = $1c"}},
    };
    expectFrames(cases, std::size(cases));
}

TEST(DriverWrites, WritesAreTimedWithinTheFrame) {
    // The first write at cycle 24, then one every 12 cycles; the VRC7's
    // data port holds the next write back by 42.
    ScratchDir dir;
    const WritesRun r = playWrites(dir, "#EX-VRC7\nG @3 o4 a4\n", "--tracks G");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.dump.substr(0, r.dump.find("frame 1 ")), "frame 0 cycle 24 $4015 = $0f\n"
                                                         "frame 0 cycle 36 $4017 = $40\n"
                                                         "frame 0 cycle 48 $9010 = $30\n"
                                                         "frame 0 cycle 60 $9030 = $30\n"
                                                         "frame 0 cycle 102 $9010 = $10\n"
                                                         "frame 0 cycle 114 $9030 = $22\n"
                                                         "frame 0 cycle 156 $9010 = $20\n"
                                                         "frame 0 cycle 168 $9030 = $19\n");
}

TEST(DriverWrites, TheListCoversTheRenderedFrames) {
    // Track A ends its first pass at frame 60 and plays its loop once more
    // (90), then fades for two seconds: floor(90 × 733.7915) + 88200 =
    // 154241 samples, which frame 210 (from 154096) begins, 211 frames in
    // all, all but two silent.
    ScratchDir dir;
    const WritesRun r = playWrites(dir, "A o4 a4 L r4\nB o4 a8 L r8\n", "");
    ASSERT_EQ(r.status, 0) << r.output;
    long last = -1;
    std::istringstream in(r.dump);
    std::string line;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.compare(0, 6, "frame "), 0) << line;
        last = std::stol(line.substr(6));
    }
    // Track B's rest after its loop point comes back every 15 frames but
    // writes nothing new; the last write is A's key off.
    EXPECT_EQ(last, 30);
    EXPECT_EQ(frameWrites(r.dump, 15), Writes{"$4004 = $b0"});
    AsmImage image;
    image.read(dir.file("define.inc"));
    image.read(dir.file("effect.h"));
    image.read(dir.file("song.h"));
    SongData song;
    std::vector<std::string> errors, notes;
    ASSERT_TRUE(image.finish() && loadSongData(image, song, errors));
    const SongLength length = songLength(image, song, RenderSettings{}, notes);
    EXPECT_EQ(length.samples, 154241);
    EXPECT_EQ(length.frames(), 211);
    // To standard output: the same lines among velmoc's own.
    const std::string cmd = "cd '" + dir.path().string() +
                            "' && '" VELMOC_PLAY
                            "' --dump-writes - song.mml | grep '^frame ' > stdout.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(slurp(dir.file("stdout.txt")), r.dump);
}

TEST(DriverWrites, OctaveOneASounds55Hz) {
    // o1 a (code 13) is 55 Hz: the pulse's 2033 plays 1789772.67 / (16 ×
    // 2034) = 54.99 Hz, the triangle's 1016 plays 55.0 Hz.
    EXPECT_EQ(noteSemitone(13), -3);
    EXPECT_NEAR(noteHz(noteSemitone(13)), 55.0, 1e-9);
    EXPECT_EQ(pitchValue(PULSE_PERIOD, 55.0), 2033);
    EXPECT_NEAR(pitchHz(PULSE_PERIOD, 2033), 55.0, 0.05);
    EXPECT_EQ(pitchValue(TRIANGLE_PERIOD, 55.0), 1016);
    EXPECT_NEAR(pitchHz(TRIANGLE_PERIOD, 1016), 55.0, 0.05);
    EXPECT_EQ(noteSemitone(0x29), 33); // o4 a
    EXPECT_EQ(noteSemitone(0x1d), 9);  // n29: the low four bits 13 of octave 3, o2 a
}

TEST(DriverWrites, TheSampleIsReadWhereItsRegistersPoint) {
    // kick.dmc lies at $c000 + 64 × 0 in bank 2, the first 4 KB window's
    // bank 4 before any bank write; it begins with eight bytes $ff.
    ScratchDir dir;
    std::filesystem::copy_file(VELMOC_EXAMPLES "/kick.dmc", dir.file("kick.dmc"));
    const WritesRun r = playWrites(dir, "@DPCM0 = { \"kick.dmc\" 15 }\nE o2 c4\n", "--tracks E");
    ASSERT_EQ(r.status, 0) << r.output;
    AsmImage image;
    image.read(dir.file("define.inc"));
    image.read(dir.file("effect.h"));
    image.read(dir.file("song.h"));
    SongData song;
    std::vector<std::string> errors;
    ASSERT_TRUE(image.finish() && loadSongData(image, song, errors));
    const std::string file = slurp(VELMOC_EXAMPLES "/kick.dmc");
    const std::array<int, SAMPLE_BANK_WINDOWS> windows = {4, 5, 6, 7};
    for (size_t k = 0; k < file.size(); ++k) {
        ASSERT_EQ(sampleByte(image, windows, 0xc000 + static_cast<int>(k)),
                  static_cast<uint8_t>(file[k]))
            << k;
    }
    EXPECT_EQ(sampleByte(image, windows, 0xbfff), -1);
    // The model made from the same tables starts it with the row's registers.
    DriverModel model(image, song, 1u << FIRST_DPCM);
    const FrameWrites first = model.nextFrame();
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first[5], (RegisterWrite{84, APU_DMC_ADDRESS, 0x00}));
    EXPECT_EQ(first[6], (RegisterWrite{96, APU_DMC_LENGTH, 0x24}));
    EXPECT_TRUE(model.problems().empty());
}

TEST(PlayArguments, RangesAndTracksAreChecked) {
    const struct {
        const char* options;
        const char* message;
        bool compiled; // the compiled files are there
    } cases[] = {
        {"--seconds 1e9", "--seconds needs a number of seconds from 0 to 3600", false},
        {"--seconds 3600.5", "--seconds needs a number of seconds from 0 to 3600", false},
        {"--seconds nan", "--seconds needs a number of seconds from 0 to 3600", false},
        {"--seconds inf", "--seconds needs a number of seconds from 0 to 3600", false},
        {"--loops 1000001", "--loops needs a count from 0 to 1000000", false},
        {"--dump-writes=", "--dump-writes needs a file name (- for standard output)", false},
        {"--tracks AQ", "--tracks: track Q is not in the song", true},
        {"--tracks M", "--tracks: track M is not in the song", true},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("song.mml", "A o4 a4\n");
        const std::string cmd = "cd '" + dir.path().string() + "' && '" VELMOC_PLAY "' " +
                                c.options + " song.mml > out.txt 2>&1";
        const int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << c.options;
        const std::string out = slurp(dir.file("out.txt"));
        EXPECT_NE(out.find(std::string("velmoc-play: ") + c.message + "\n"), std::string::npos)
            << c.options << "\n"
            << out;
        EXPECT_FALSE(std::filesystem::exists(dir.file("song.wav"))) << c.options;
        EXPECT_EQ(std::filesystem::exists(dir.file("song.h")), c.compiled) << c.options;
        EXPECT_EQ(std::filesystem::exists(dir.file("define.inc")), c.compiled) << c.options;
    }
    // The top of the range is taken.
    ScratchDir dir;
    const WritesRun r = playWrites(dir, "A o4 a4\n", "--seconds 3600");
    EXPECT_EQ(r.status, 0) << r.output;
}

} // namespace
} // namespace velmoc
