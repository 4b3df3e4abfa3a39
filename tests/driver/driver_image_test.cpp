// The image that joins the driver and a compiled song, each byte of the
// song header and each placed byte read off the compiled files by hand.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "play/driver_image.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using test::ScratchDir;

// Compiles `score` as song.mml in `dir` and builds its image.
bool buildFor(const ScratchDir& dir, const std::string& score, DriverImage& image,
              std::vector<std::string>& errors) {
    dir.write("song.mml", score);
    const std::string cmd =
        "cd '" + dir.path().string() + "' && '" VELMOC "' song.mml > out.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
        errors.push_back("the score did not compile");
        return false;
    }
    return buildDriverImage({dir.file("define.inc"), dir.file("effect.h"), dir.file("song.h")},
                            builtInDriver(), image, errors);
}

int word(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

// Track A in song bank 0 (4 KB banks 0 and 1, read at $A000), track B
// put in bank 5 by #SETBANK (4 KB banks 10 and 11, read at $A000 too), the
// driver in 4 KB banks 12 and 13 at $8000, three namco106 tracks:
//   A: $f9 $08 (sweep off), $fd $8a (v10), $00 $1e (o2 c4); loop: $fc $ff $ff
//   B: $f9 $08, $fd $02 (@v2), $02 $1e (o2 d4), at $a000 of bank 5
//   @V2 = { 9 | 8 }: softenve_table holds entries 0, 1 (0: none) and 2.
TEST(DriverImage, HeaderAndBanksOfASong) {
    ScratchDir dir;
    DriverImage image;
    std::vector<std::string> errors;
    ASSERT_TRUE(buildFor(dir,
                         "#EX-NAMCO106 3\n#DPCM-RESTSTOP\n#SETBANK B,5\n@V2 = { 9 | 8 }\n"
                         "A v10 c4\nB @v2 d4\n",
                         image, errors))
        << (errors.empty() ? "" : errors[0]);
    const std::vector<uint8_t>& b = image.bytes;
    ASSERT_EQ(b.size(), 14u * IMAGE_BANK_SIZE); // song banks 0 to 5, then the driver
    const std::array<uint8_t, BANK_WINDOWS> windows = {12, 13, 0, 1, 4, 5, 6, 7};
    EXPECT_EQ(image.windows, windows);
    const DriverProgram& driver = builtInDriver();
    EXPECT_EQ(image.init_address, driver.init_address);
    EXPECT_EQ(image.play_address, driver.play_address);
    const size_t driver_at = 12 * IMAGE_BANK_SIZE;
    EXPECT_TRUE(std::equal(driver.bytes.begin() + 0x100, driver.bytes.end(),
                           b.begin() + driver_at + 0x100));
    // The header as the driver reads it at $8000.
    const std::vector<uint8_t> h(b.begin() + driver_at, b.begin() + driver_at + 0x100);
    // Song bank 0's bytes as they are read at $A000-$BFFF.
    const auto at = [&](int address) { return b.begin() + (address - 0xa000); };

    // The tracks: A to F and P to R; the others $ff.
    for (int t = 0; t < 28; ++t) {
        const bool present = t <= 5 || (t >= 15 && t <= 17);
        EXPECT_EQ(h[HDR_TRACK_BANK + t] != 0xff, present) << t;
    }
    const int a = h[HDR_TRACK_LO] | h[HDR_TRACK_HI] << 8;
    EXPECT_EQ(h[HDR_TRACK_BANK], 0);
    ASSERT_GE(a, 0xa000);
    ASSERT_LT(a, 0xc000);
    const std::vector<uint8_t> track_a = {0xf9, 0x08, 0xfd, 0x8a, 0x00, 0x1e, 0xfc, 0xff, 0xff};
    EXPECT_TRUE(std::equal(track_a.begin(), track_a.end(), at(a)));
    EXPECT_EQ(h[HDR_LOOP_LO] | h[HDR_LOOP_HI] << 8, a + 6);
    EXPECT_EQ(h[HDR_LOOP_BANK], 0);

    EXPECT_EQ(h[HDR_TRACK_BANK + 1], 5);
    EXPECT_EQ(h[HDR_TRACK_LO + 1] | h[HDR_TRACK_HI + 1] << 8, 0xa000);
    EXPECT_EQ(h[HDR_LOOP_BANK + 1], 5);
    EXPECT_EQ(h[HDR_LOOP_LO + 1] | h[HDR_LOOP_HI + 1] << 8, 0xa006);
    const std::vector<uint8_t> track_b = {0xf9, 0x08, 0xfd, 0x02, 0x02, 0x1e};
    EXPECT_TRUE(std::equal(track_b.begin(), track_b.end(), b.begin() + 10 * IMAGE_BANK_SIZE));

    // The volume envelopes: 3 entries; entry 2 points at 9, its loop at 8.
    const int volume = HDR_TABLES + 4 * TBL_VOLUME;
    const int volume_loop = HDR_TABLES + 4 * TBL_VOLUME_LOOP;
    EXPECT_EQ(h[volume + 2], 0);
    EXPECT_EQ(h[volume + 3], 3);
    EXPECT_EQ(h[volume_loop + 3], 3);
    const int starts = word(h, volume) - 0xa000;
    const int loops = word(h, volume_loop) - 0xa000;
    EXPECT_EQ(word(b, starts), 0);
    EXPECT_EQ(word(b, loops + 2), 0);
    EXPECT_EQ(*at(word(b, starts + 4)), 0x09);
    EXPECT_EQ(*at(word(b, loops + 4)), 0x08);
    EXPECT_EQ(*at(word(b, loops + 4) + 1), 0xff);
    EXPECT_EQ(h[HDR_TABLES + 4 * TBL_DUTY + 3], 0); // no duty envelope

    EXPECT_EQ(h[HDR_CHIPS], 0x10); // the namco106
    EXPECT_EQ(h[HDR_DPCM_RESTSTOP], 1);
    EXPECT_EQ(h[HDR_SAMPLES_BANKED], 0);
    EXPECT_EQ(h[HDR_N106_CHANNELS], 3);
    EXPECT_EQ(image.sound_generator, 0x10);
    EXPECT_FALSE(image.uses_samples);
}

// A song of banks 0 to 3 fills the windows, the driver after it.
TEST(DriverImage, ASmallSongFillsTheWindows) {
    ScratchDir dir;
    DriverImage image;
    std::vector<std::string> errors;
    ASSERT_TRUE(buildFor(dir, "A c\n", image, errors));
    EXPECT_EQ(image.bytes.size(), 10u * IMAGE_BANK_SIZE);
    const std::array<uint8_t, BANK_WINDOWS> windows = {8, 9, 0, 1, 4, 5, 6, 7};
    EXPECT_EQ(image.windows, windows);
}

// A song bank that holds more than 8 KB is refused with its window named:
// without bank switching, 6,300 sixteenth notes of two bytes each run
// song bank 0 past its 8 KB.
TEST(DriverImage, AnOverfullBankIsNamed) {
    ScratchDir dir;
    std::string notes;
    for (int i = 0; i < 900; ++i) {
        notes += " c d e f g a b";
    }
    DriverImage image;
    std::vector<std::string> errors;
    EXPECT_FALSE(buildFor(dir, "#NO-BANKSWITCH\nA l16 o4" + notes + "\n", image, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("song bank 0 holds data from $A000 to $", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(", more than its 8 KB ($A000-$BFFF)"), std::string::npos) << errors[0];
    EXPECT_TRUE(image.bytes.empty());
}

// Files that cannot be read are named, and nothing is built.
TEST(DriverImage, UnreadableFilesAreNamed) {
    ScratchDir dir;
    DriverImage image;
    std::vector<std::string> errors;
    EXPECT_FALSE(buildDriverImage({dir.file("none.inc")}, builtInDriver(), image, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("none.inc: cannot be read"), std::string::npos) << errors[0];
    EXPECT_TRUE(image.bytes.empty());
}

} // namespace
} // namespace velmoc
