// The NSF file's bytes from an image made by hand: every header byte as the
// format lays it out (magic, version 1, one song, load $8000, init and play,
// three 32-byte texts ending in a NUL, the NTSC period $40FF, the eight bank
// bytes, the PAL period $4E20, NTSC, the expansion bits), the image's banks
// after it unchanged, the 1 MB limit, the FDS's samples below $E000, the
// warnings of chips that share registers, and the texts read back from the
// driver configuration file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "play/nsf_file.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using test::ScratchDir;

// An image of `banks` banks of 4 KB, each byte its bank number plus its
// offset's low byte, so that a misplaced byte shows.
DriverImage imageOf(int banks, int chips = 0) {
    DriverImage image;
    image.bytes.resize(static_cast<size_t>(banks) * IMAGE_BANK_SIZE);
    for (size_t i = 0; i < image.bytes.size(); ++i) {
        image.bytes[i] = static_cast<uint8_t>(i / IMAGE_BANK_SIZE + i);
    }
    image.windows = {0, 1, 2, 3, 4, 5, 0, 0};
    image.init_address = 0x8123;
    image.play_address = 0x8456;
    image.sound_generator = chips;
    return image;
}

std::vector<uint8_t> nsfOf(const DriverImage& image, const SongTexts& texts,
                           std::vector<std::string>& warnings) {
    std::vector<uint8_t> file;
    std::vector<std::string> errors;
    EXPECT_TRUE(makeNsf(image, texts, file, warnings, errors));
    EXPECT_TRUE(errors.empty());
    return file;
}

TEST(NsfFile, TheHeaderHoldsEveryFieldWhereTheFormatPutsIt) {
    std::vector<std::string> warnings;
    const std::vector<uint8_t> file =
        nsfOf(imageOf(3), {"Demo Song", "velmoc", "velmoc examples"}, warnings);
    std::vector<uint8_t> header(128, 0);
    const uint8_t head[] = {'N',  'E',  'S', 'M', 0x1a, // magic
                            0x01,                       // version 1
                            0x01, 0x01,                 // one song, the first
                            0x00, 0x80,                 // load $8000
                            0x23, 0x81,                 // init $8123
                            0x56, 0x84};                // play $8456
    std::copy(std::begin(head), std::end(head), header.begin());
    const std::string title = "Demo Song", artist = "velmoc", copyright = "velmoc examples";
    std::copy(title.begin(), title.end(), header.begin() + 0x0e);
    std::copy(artist.begin(), artist.end(), header.begin() + 0x2e);
    std::copy(copyright.begin(), copyright.end(), header.begin() + 0x4e);
    header[0x6e] = 0xff; // 16,639 us
    header[0x6f] = 0x40;
    const uint8_t banks[] = {0, 1, 2, 3, 4, 5, 0, 0};
    std::copy(std::begin(banks), std::end(banks), header.begin() + 0x70);
    header[0x78] = 0x20; // 20,000 us
    header[0x79] = 0x4e;
    // $7A NTSC, $7B no expansion chip, $7C-$7F zero.
    ASSERT_EQ(file.size(), 128u + 3 * 4096);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 128), header);
    EXPECT_TRUE(warnings.empty());
}

TEST(NsfFile, TheImagesBanksFollowTheHeaderAsTheyAre) {
    std::vector<std::string> warnings;
    const DriverImage image = imageOf(5);
    const std::vector<uint8_t> file = nsfOf(image, {}, warnings);
    ASSERT_EQ(file.size(), 128 + image.bytes.size());
    EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), file.begin() + 128));
    // Bank 3's byte at offset $0010: 3 + $10 (the load address's low 12
    // bits are 0, so bank k of the file is bank k of the image).
    EXPECT_EQ(file[128 + 3 * 4096 + 0x10], 0x13);
}

TEST(NsfFile, EachChipSetsItsExpansionBit) {
    const struct {
        int chips;
        uint8_t bits;
    } cases[] = {
        {0x00, 0x00}, {0x01, 0x01}, {0x02, 0x02}, {0x04, 0x04}, {0x08, 0x08},
        {0x10, 0x10}, {0x20, 0x20}, {0x05, 0x05}, {0x3f, 0x3f},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        const std::vector<uint8_t> file = nsfOf(imageOf(2, c.chips), {}, warnings);
        ASSERT_EQ(file.size(), 128u + 2 * 4096);
        EXPECT_EQ(file[0x7b], c.bits) << c.chips;
    }
}

TEST(NsfFile, ChipsThatShareRegistersAreNamedInPairs) {
    const std::string vrc6_vrc7 =
        "VRC6 and VRC7 overlap: VRC6 decodes VRC7's ports $9010 and $9030 as its $9000";
    const std::string fme7_n106 =
        "FME7 and namco106 both use $E000 (FME7's data port, namco106's sound-off bit)";
    const std::string fme7_vrc7 = "FME7 and VRC7 both use $E000 (FME7's data port, VRC7's reset)";
    const std::string n106_vrc7 =
        "namco106 and VRC7 both use $E000 (namco106's sound-off bit, VRC7's reset)";
    const struct {
        int chips;
        std::vector<std::string> warnings;
    } cases[] = {
        {0x01, {}},          // VRC6 alone
        {0x0d, {}},          // VRC6, FDS and MMC5 share nothing
        {0x03, {vrc6_vrc7}}, // VRC6 and VRC7
        {0x30, {fme7_n106}}, // namco106 and FME7
        {0x22, {fme7_vrc7}}, // VRC7 and FME7
        {0x12, {n106_vrc7}}, // VRC7 and namco106
        {0x21, {}},          // VRC6 and FME7
        {0x3f, {vrc6_vrc7, fme7_n106, fme7_vrc7, n106_vrc7}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        nsfOf(imageOf(2, c.chips), {}, warnings);
        EXPECT_EQ(warnings, c.warnings) << c.chips;
    }
}

TEST(NsfFile, ATextKeepsItsFirst31BytesAndItsNul) {
    std::vector<std::string> warnings;
    const std::string long_title(40, 'x');
    const std::string exactly(31, 'y');
    const std::vector<uint8_t> file = nsfOf(imageOf(2), {long_title, exactly, ""}, warnings);
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(file[0x0e + i], 'x') << i;
        EXPECT_EQ(file[0x2e + i], 'y') << i;
        EXPECT_EQ(file[0x4e + i], 0) << i;
    }
    EXPECT_EQ(file[0x0e + 31], 0);
    EXPECT_EQ(file[0x2e + 31], 0);
    EXPECT_EQ(file[0x6e], 0xff); // the period after the fields is untouched
}

TEST(NsfFile, ASongPastOneMegabyteIsRefused) {
    std::vector<uint8_t> file;
    std::vector<std::string> warnings, errors;
    EXPECT_TRUE(makeNsf(imageOf(256), {}, file, warnings, errors));
    EXPECT_EQ(file.size(), 128u + 256 * 4096);
    file.clear();
    EXPECT_FALSE(makeNsf(imageOf(257), {}, file, warnings, errors));
    EXPECT_TRUE(file.empty());
    EXPECT_EQ(errors, std::vector<std::string>{"the song needs 1028 KB, past the 1024 KB (256 "
                                               "banks of 4 KB) an NSF can hold"});
}

// An image whose song header at $8000 names a table of samples at $9000
// (8 KB bank 0) with the rows `rows`: address and length bytes.
DriverImage imageWithSamples(int chips, const std::vector<std::pair<int, int>>& rows) {
    DriverImage image = imageOf(4, chips);
    std::fill(image.bytes.begin(), image.bytes.end(), 0);
    image.uses_samples = true;
    const int entry = 0xa8 + 4 * 15; // the table of sample rows
    image.bytes[entry] = 0x00;
    image.bytes[entry + 1] = 0x90;
    image.bytes[entry + 2] = 0;
    image.bytes[entry + 3] = static_cast<uint8_t>(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        image.bytes[0x1000 + 4 * r + 2] = static_cast<uint8_t>(rows[r].first);
        image.bytes[0x1000 + 4 * r + 3] = static_cast<uint8_t>(rows[r].second);
    }
    return image;
}

TEST(NsfFile, WithTheFdsEverySampleEndsBelowE000) {
    // A sample read from $C000 + 64 A, 16 L + 1 bytes: A = $7F, L = $03
    // ends at $DFC0 + $30 = $DFF0; A = $7F, L = $04 passes to $E000; A = $80
    // starts there.
    const std::vector<std::pair<int, int>> below = {{0x00, 0xff}, {0x7f, 0x03}};
    const std::vector<std::pair<int, int>> past = {{0x00, 0x01}, {0x7f, 0x04}, {0x80, 0x00}};
    std::vector<uint8_t> file;
    std::vector<std::string> warnings, errors;
    EXPECT_TRUE(makeNsf(imageWithSamples(0x04, below), {}, file, warnings, errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(makeNsf(imageWithSamples(0x00, past), {}, file, warnings, errors));
    EXPECT_TRUE(errors.empty());
    file.clear();
    EXPECT_FALSE(makeNsf(imageWithSamples(0x04, past), {}, file, warnings, errors));
    EXPECT_TRUE(file.empty());
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "sample @DPCM1 ends at $E000, past $DFFF: an NSF with the FDS "
                          "has the FDS's BIOS from $E000 on",
                          "sample @DPCM2 ends at $E000, past $DFFF: an NSF with the FDS "
                          "has the FDS's BIOS from $E000 on",
                      }));
}

TEST(NsfFile, TheTextsAreReadFromTheConfigurationMacros) {
    ScratchDir dir;
    const std::string config = dir.write("define.inc", "SOUND_GENERATOR\tequ\t$00\n"
                                                       "TITLE\t.macro\n"
                                                       "\tdb\t$41, $42, $00, $43, 0, 0, 0, 0\n"
                                                       "\t.endm\n"
                                                       "COMPOSER\t.macro\n"
                                                       "\tdb\t$63, 111, $6d\n"
                                                       "\t.endm\n"
                                                       "MAKER\t.macro\n"
                                                       "\t.endm\n");
    SongTexts texts;
    std::vector<std::string> errors;
    EXPECT_TRUE(readSongTexts(config, texts, errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(texts.title, "AB"); // nothing after the first zero
    EXPECT_EQ(texts.composer, "com");
    EXPECT_EQ(texts.maker, "");
}

TEST(NsfFile, AMissingOrBrokenTextMacroIsNamed) {
    ScratchDir dir;
    const std::string config = dir.write("define.inc", "TITLE\t.macro\n"
                                                       "\tdb\t$41, $100\n"
                                                       "\t.endm\n"
                                                       "MAKER\t.macro\n"
                                                       "\t.endm\n");
    SongTexts texts;
    std::vector<std::string> errors;
    EXPECT_FALSE(readSongTexts(config, texts, errors));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          config + ":2: macro TITLE holds a line that is not bytes",
                          config + ": the macro COMPOSER is missing",
                      }));
    errors.clear();
    EXPECT_FALSE(readSongTexts(dir.file("none.inc"), texts, errors));
    EXPECT_EQ(errors, std::vector<std::string>{dir.file("none.inc") + ": cannot be read"});
}

TEST(NsfFile, TheFileIsWrittenByteForByte) {
    ScratchDir dir;
    std::vector<std::string> warnings;
    const std::vector<uint8_t> file = nsfOf(imageOf(2), {"t", "c", "m"}, warnings);
    ASSERT_TRUE(writeNsf(dir.file("song.nsf"), file));
    std::ifstream in(dir.file("song.nsf"), std::ios::binary);
    const std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    EXPECT_EQ(back, file);
    EXPECT_FALSE(writeNsf(dir.file("no-folder/song.nsf"), file));
}

} // namespace
} // namespace velmoc
