// velmoc-play writing NSF files, end to end: the header's fields as the
// format lays them out (magic, version 1, one song, load $8000, init and
// play, three 32-byte texts, $40FF, the bank bytes, $4E20, NTSC, the
// expansion bits), what a player reads through the bank bytes (the song
// header at $8000 with its tracks and chips, the driver after it, the
// samples' banks at $C000-$FFFF, a later song bank in its two 4 KB banks),
// how the NSF is chosen and named, the names refused, the options of
// the WAV alone refused with it, the chips' overlaps warned of, an FDS
// song's samples kept below $E000 and a failed write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "play/driver_image.h"
#include "tests/nsf/nsf_support.h"

namespace velmoc {
namespace {

using test::fileBytes;
using test::runPlay;
using test::ScratchDir;
using test::textField;
using test::word;

constexpr size_t HEADER = 0x80; // the file offset of the first bank
constexpr size_t BANK = 0x1000; // a 4 KB bank
// The song header's layout is the driver's contract, named in play/driver_image.h.

// The byte a player reads at `address` ($8000-$FFFF) at the start: the
// 4 KB window's bank from the header's bank bytes ($70 + window), and in
// that bank of the file the address's low 12 bits (the load address $8000
// puts bank k at file offset $80 + k × 4096). -1 past the file.
int startByte(const std::vector<uint8_t>& f, int address) {
    const int window = (address - 0x8000) >> 12;
    const size_t at = HEADER + f.at(0x70 + window) * BANK + (address & 0xfff);
    return at < f.size() ? f[at] : -1;
}

const char VRC6_SONG[] = "#TITLE Ear Test\n"
                         "#COMPOSER Someone\n"
                         "#MAKER Somebody 2027\n"
                         "#EX-VRC6\n"
                         "A o4 a4\n"
                         "M o4 a4\n";

TEST(NsfCommand, TheHeaderHoldsTheSongsTextsChipsAndEntryPoints) {
    ScratchDir dir;
    dir.write("song.mml", VRC6_SONG);
    const test::ProgramRun r = runPlay(dir, "song.mml -o song.nsf");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> f = fileBytes(dir.file("song.nsf"));
    ASSERT_GE(f.size(), HEADER + 8 * BANK);
    ASSERT_EQ((f.size() - HEADER) % BANK, 0u);
    EXPECT_NE(r.output.find("velmoc-play: song.nsf, " + std::to_string((f.size() - HEADER) / BANK) +
                            " banks of 4 KB (" + std::to_string(f.size()) + " bytes)\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(std::string(f.begin(), f.begin() + 5), "NESM\x1a");
    EXPECT_EQ(f[5], 1);            // version
    EXPECT_EQ(f[6], 1);            // songs
    EXPECT_EQ(f[7], 1);            // the first song
    EXPECT_EQ(word(f, 8), 0x8000); // load
    EXPECT_EQ(word(f, 10), builtInDriver().init_address);
    EXPECT_EQ(word(f, 12), builtInDriver().play_address);
    EXPECT_EQ(textField(f, 0x0e), "Ear Test");
    EXPECT_EQ(textField(f, 0x2e), "Someone");
    EXPECT_EQ(textField(f, 0x4e), "Somebody 2027");
    EXPECT_EQ(word(f, 0x6e), 0x40ff); // NTSC period
    // The samples' song banks 2 and 3 are the 4 KB banks 4 to 7, at $C000
    // to $FFFF where the DMC reads them; every bank byte names a bank of the
    // file.
    for (int w = 0; w < 8; ++w) {
        EXPECT_LT(HEADER + f[0x70 + w] * BANK, f.size()) << "window " << w;
        if (w >= 4) {
            EXPECT_EQ(f[0x70 + w], w) << "window " << w;
        }
    }
    EXPECT_EQ(word(f, 0x78), 0x4e20); // PAL period
    EXPECT_EQ(f[0x7a], 0);            // NTSC
    EXPECT_EQ(f[0x7b], 0x01);         // VRC6
    EXPECT_EQ(f[0x7c], 0);
    EXPECT_EQ(word(f, 0x7d), 0);
    EXPECT_EQ(f[0x7f], 0);
    // What a player reads from $8000 on through those bank bytes: the song
    // header, where the built-in tracks A to F (0 to 5) and the VRC6's M to
    // O (12 to 14) are compiled in song bank 0 and the rest absent, with the
    // chips of the song; then the driver, INIT and PLAY among its bytes.
    for (int t = 0; t < 28; ++t) {
        const bool compiled = t <= 5 || (t >= 12 && t <= 14);
        EXPECT_EQ(startByte(f, SONG_HEADER + HDR_TRACK_BANK + t), compiled ? 0x00 : 0xff)
            << "track " << t;
    }
    EXPECT_EQ(startByte(f, SONG_HEADER + HDR_CHIPS), 0x01);
    const std::vector<uint8_t>& driver = builtInDriver().bytes;
    ASSERT_LE(driver.size(), 0x2000u);
    for (size_t i = SONG_HEADER_SIZE; i < driver.size(); ++i) {
        ASSERT_EQ(startByte(f, SONG_HEADER + static_cast<int>(i)), driver[i])
            << "$" << std::hex << 0x8000 + i;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("song.wav")));
}

TEST(NsfCommand, ALaterSongBankLiesInItsTwo4KBBanks) {
    ScratchDir dir;
    // Track B from bank 4 on (and C to F after it); bank 4 is the 4 KB banks
    // 8 and 9, so the file holds them.
    dir.write("song.mml", "#SETBANK B,4\nA o4 a4\nB o4 a4\n");
    const test::ProgramRun r = runPlay(dir, "--nsf song.mml");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> f = fileBytes(dir.file("song.nsf"));
    ASSERT_GE(f.size(), HEADER + 10 * BANK);
    const uint8_t banks[] = {0x00, 0x04, 0x04, 0x04, 0x04, 0x04};
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(startByte(f, SONG_HEADER + HDR_TRACK_BANK + t), banks[t]) << "track " << t;
    }
    // B starts where the $A000 window reads bank 4: its note o4 a, a
    // quarter of 30 frames, is the bytes $29 $1E (octave 2 × 16 + 9, then
    // the length) after the two bytes of its sweep.
    const int address = startByte(f, SONG_HEADER + HDR_TRACK_LO + 1) |
                        startByte(f, SONG_HEADER + HDR_TRACK_HI + 1) << 8;
    ASSERT_GE(address, 0xa000);
    ASSERT_LT(address, 0xbffe);
    const size_t at = HEADER + (8 + ((address >> 12) & 1)) * BANK + (address & 0xfff);
    EXPECT_EQ(f[at + 2], 0x29);
    EXPECT_EQ(f[at + 3], 0x1e);
}

TEST(NsfCommand, ASongPastTheFormatsMegabyteFailsClearly) {
    ScratchDir dir;
    // Song bank 126 is the 4 KB banks 252 and 253, the driver's two follow:
    // 256 banks, the 1 MB that the bank bytes can name. Bank 127 would need
    // 2 × 128 + 2 = 258.
    dir.write("song.mml", "#SETBANK B,126\nA o4 a4\nB o4 a4\n");
    const test::ProgramRun fits = runPlay(dir, "--nsf song.mml");
    EXPECT_EQ(fits.status, 0) << fits.output;
    EXPECT_NE(fits.output.find("velmoc-play: song.nsf, 256 banks of 4 KB (1048704 bytes)\n"),
              std::string::npos)
        << fits.output;
    std::filesystem::remove(dir.file("song.nsf"));
    dir.write("song.mml", "#SETBANK B,127\nA o4 a4\nB o4 a4\n");
    const test::ProgramRun r = runPlay(dir, "--nsf song.mml");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("\nvelmoc-play: the song needs 258 banks of 4 KB, more than the 256 "
                            "that the bank registers can name\n"
                            "velmoc-play: no NSF file was written\n"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("song.nsf")));
}

TEST(NsfCommand, TheNsfIsChosenByItsNameOrByNsf) {
    const struct {
        const char* args;
        const char* file;
    } cases[] = {
        {"--nsf song.mml", "song.nsf"},
        {"song.mml -o SONG.NSF", "SONG.NSF"},
        {"song.mml -o out/tune.nsf", "out/tune.nsf"},
        {"--nsf song.mml -o tune.bin", "tune.bin"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("song.mml", "A o4 a4\n");
        std::filesystem::create_directory(dir.file("out"));
        const test::ProgramRun r = runPlay(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.output;
        const std::vector<uint8_t> f = fileBytes(dir.file(c.file));
        EXPECT_EQ(std::string(f.begin(), f.begin() + std::min<size_t>(5, f.size())), "NESM\x1a")
            << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir.file("song.wav"))) << c.args;
    }
}

const char SAMPLE_SONG[] = "@DPCM0 = { \"kick.nsf\" 15 }\nA o4 a4\nE o2 c4\n";

TEST(NsfCommand, AnNsfNeverReplacesAFileOfTheRun) {
    const struct {
        const char* args;
        const char* message;
        bool compiled; // the refusal comes after the compilation
    } cases[] = {
        {"--nsf song.mml -o song.mml",
         "velmoc-play: song.mml : the NSF file would be written over song.mml\n", false},
        {"song.mml --nsf -o define.inc",
         "velmoc-play: define.inc : the NSF file would be written over define.inc\n", false},
        {"song.mml --nsf -o ./effect.h",
         "velmoc-play: ./effect.h : the NSF file would be written over effect.h\n", false},
        {"song.mml -o folder.nsf", "velmoc-play: folder.nsf : Don't create file. Stops.\n", false},
        {"song.mml -o kick.nsf",
         "velmoc-play: kick.nsf : the NSF file would be written over kick.nsf\n", true},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("song.mml", SAMPLE_SONG);
        const std::string sample(33, '\x55');
        dir.write("kick.nsf", sample);
        std::filesystem::create_directory(dir.file("folder.nsf"));
        const test::ProgramRun r = runPlay(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_EQ(std::filesystem::exists(dir.file("define.inc")), c.compiled) << c.args;
        const std::vector<uint8_t> kick = fileBytes(dir.file("kick.nsf"));
        EXPECT_EQ(std::string(kick.begin(), kick.end()), sample) << c.args;
        const std::vector<uint8_t> score = fileBytes(dir.file("song.mml"));
        EXPECT_EQ(std::string(score.begin(), score.end()), SAMPLE_SONG) << c.args;
    }
}

TEST(NsfCommand, TheOptionsOfTheWavAloneAreRefusedWithAnNsf) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"song.mml -o song.nsf --loops 2",
         "velmoc-play: --loops is for the WAV file: an NSF file holds the whole song\n"},
        {"--seconds=3 --nsf song.mml",
         "velmoc-play: --seconds is for the WAV file: an NSF file holds the whole song\n"},
        {"--nsf --tracks A song.mml",
         "velmoc-play: --tracks is for the WAV file: an NSF file holds the whole song\n"},
        {"--nsf --dump-writes - song.mml",
         "velmoc-play: --dump-writes is for the WAV file: an NSF file holds the whole song\n"},
        {"--nsf --wav a.wav song.mml",
         "velmoc-play: --wav names a WAV file: it cannot go with an NSF file\n"},
        {"-o a.nsf --wav=a.wav song.mml",
         "velmoc-play: --wav names a WAV file: it cannot go with an NSF file\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("song.mml", "A o4 a4\n");
        const test::ProgramRun r = runPlay(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.output, c.message) << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir.file("define.inc"))) << c.args;
    }
}

TEST(NsfCommand, ChipsWhoseRegistersOverlapAreWarnedOfInPairs) {
    const std::string vrc6_vrc7 =
        "velmoc-play: warning: VRC6 and VRC7 overlap: VRC6 decodes VRC7's "
        "ports $9010 and $9030 as its $9000\n";
    const std::string fme7_n106 = "velmoc-play: warning: FME7 and namco106 both use $E000 (FME7's "
                                  "data port, namco106's sound-off bit)\n";
    const std::string fme7_vrc7 = "velmoc-play: warning: FME7 and VRC7 both use $E000 (FME7's data "
                                  "port, VRC7's reset)\n";
    const std::string n106_vrc7 = "velmoc-play: warning: namco106 and VRC7 both use $E000 "
                                  "(namco106's sound-off bit, VRC7's reset)\n";
    const struct {
        const char* score;
        int bits;
        std::string warnings;
    } cases[] = {
        {"#EX-VRC6\n#EX-VRC7\nG o4 a4\nM o4 a4\n", 0x03, vrc6_vrc7},
        {"#EX-FME7\n#EX-NAMCO106 1\nX o4 a4\nP o4 a4\n", 0x30, fme7_n106},
        {"#EX-VRC6\n#EX-FME7\n#EX-MMC5\nM o4 a4\nX o4 a4\na o4 a4\n", 0x29, ""},
        {"#EX-VRC6\n#EX-VRC7\n#EX-FME7\n#EX-NAMCO106 1\n#EX-DISKFM\n#EX-MMC5\nA o4 a4\n", 0x3f,
         vrc6_vrc7 + fme7_n106 + fme7_vrc7 + n106_vrc7},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("song.mml", c.score);
        const test::ProgramRun r = runPlay(dir, "--nsf song.mml");
        EXPECT_EQ(r.status, 0) << c.score << r.output;
        const size_t compiled = r.output.find("Compleated!\n");
        const size_t written = r.output.find("velmoc-play: song.nsf, ");
        ASSERT_NE(compiled, std::string::npos) << r.output;
        ASSERT_NE(written, std::string::npos) << r.output;
        // Between the compilation and the last line: the blank line that
        // ends velmoc's table, then the warnings.
        const std::string between = r.output.substr(compiled + 12, written - compiled - 12);
        EXPECT_EQ(between, "\n" + c.warnings) << c.score;
        const std::vector<uint8_t> f = fileBytes(dir.file("song.nsf"));
        ASSERT_GT(f.size(), 0x7bu);
        EXPECT_EQ(f[0x7b], c.bits) << c.score;
    }
}

TEST(NsfCommand, ALongTitleKeepsItsFirst31Bytes) {
    ScratchDir dir;
    const std::string title = "A title of forty letters, more or less!!";
    ASSERT_EQ(title.size(), 40u);
    dir.write("song.mml", "#TITLE " + title + "\nA o4 a4\n");
    const test::ProgramRun r = runPlay(dir, "--nsf song.mml");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> f = fileBytes(dir.file("song.nsf"));
    ASSERT_GT(f.size(), HEADER);
    EXPECT_EQ(textField(f, 0x0e), title.substr(0, 31));
    EXPECT_EQ(f[0x0e + 31], 0);
    // Without the directives the texts are the compiler's defaults.
    EXPECT_EQ(textField(f, 0x2e), "Artist");
    EXPECT_EQ(textField(f, 0x4e), "Maker");
}

TEST(NsfCommand, WithTheFdsASamplePastDfffIsRefused) {
    ScratchDir dir;
    // Three samples of 4081 bytes at $C000, $D000 and $E000: the third ends
    // at $E000 + 4080 = $EFF0.
    for (const char* name : {"s0.dmc", "s1.dmc", "s2.dmc"}) {
        dir.write(name, std::string(4081, name[1]));
    }
    dir.write("song.mml", "#EX-DISKFM\n"
                          "@DPCM0 = { \"s0.dmc\" 15 }\n"
                          "@DPCM3 = { \"s1.dmc\" 15 }\n"
                          "@DPCM5 = { \"s2.dmc\" 15 }\n"
                          "E o0 c d+ f\n"
                          "P o4 a4\n");
    const test::ProgramRun r = runPlay(dir, "--nsf song.mml");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("\nvelmoc-play: sample @DPCM5 ends at $EFF0, past $DFFF: an NSF with "
                            "the FDS has the FDS's BIOS from $E000 on\n"
                            "velmoc-play: no NSF file was written\n"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("song.nsf")));
    // Without the FDS the same samples are where the DMC reads them.
    dir.write("song.mml", "@DPCM0 = { \"s0.dmc\" 15 }\n"
                          "@DPCM3 = { \"s1.dmc\" 15 }\n"
                          "@DPCM5 = { \"s2.dmc\" 15 }\n"
                          "E o0 c d+ f\n");
    EXPECT_EQ(runPlay(dir, "--nsf song.mml").status, 0);
}

TEST(NsfCommand, AFailedWriteFailsTheRunAndLeavesNoFile) {
    ScratchDir dir;
    dir.write("song.mml", "A o4 a4\n");
    // 24 blocks are 12 KB or 24 KB, as the shell counts them: enough for
    // the compiled files, not for the NSF's 8 banks of 4 KB.
    const test::ProgramRun r = runPlay(dir, "--nsf song.mml", "ulimit -f 24");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("velmoc-play: song.nsf : Can't write file\n"), std::string::npos)
        << r.output;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "song.mml" || name == "out.txt" || name == "define.inc" ||
                    name == "effect.h" || name == "song.h")
            << name;
    }
}

} // namespace
} // namespace velmoc
