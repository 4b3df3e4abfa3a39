/*
 * Runs the assembler checker over small hand-written texts and compares the complaints it returns,
 * as whole strings and in order. An empty result means the text passed. Each call takes a list of
 * file name and text pairs that together form one program, so labels and entered banks carry over
 * from one file to the next. The good-run test guards against false alarms, and the others probe
 * one rule at a time on both sides of its limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/asm_check.h"

namespace velmoc::asmcheck {
namespace {

// Names its single file song.h, which is why the messages expected from it start with that name.
std::vector<std::string> checkOne(const std::string& text) {
    return checkProgram({{"song.h", text}});
}

// The shapes of line a run writes, none of them wrong.
TEST(AsmCheckTest, OutputOfAGoodRunPasses) {
    const std::string config = "DPCM_EXTRA_BANK_START\t\tequ\t 6\n"
                               "TITLE\t.macro\n\tdb\t$41, $00\n\t.endm\n";
    // The two sample banks get an .org on entry, while the closing .bank 0 has none and still
    // passes.
    const std::string tones = "dpcm_data:\n\tdb\t$0f,$00,$00,$24\t;a;b.dmc\n"
                              "dpcm_data_bank:\n\tdb\t2*2\t;a.dmc\n"
                              "\tdb\t(DPCM_EXTRA_BANK_START + 0*2)*2\t;b.dmc\n"
                              "\t.bank\t2\n\t.org\t$c000\n\tdb\t$aa\n"
                              "\t.bank\tDPCM_EXTRA_BANK_START + 0*2 + 2 - 2\n\t.org\t$c000\n"
                              "\t.bank\t0\n";
    // Banks 2 and 5 are entered here without an .org and pass: effect.h has already set the origin
    // of bank 2, and this text that of bank 5. Semicolons inside the title and forward uses of
    // labels must not be reported either.
    const std::string song = "; Title: a;b\n"
                             "sound_data_table:\n\tdw\tsongdata_00\n\tdw\t0\n"
                             "sound_data_bank:\n\tdb\tbank(songdata_00)\n"
                             "\n\n\t.bank\t5\n\t.org\t$a000\n"
                             "songdata_00:\t;Trk A\n\tdb\t$ee\n"
                             "\tdb\tbank(songdata_00_bnk002)*2\n\tdw\tsongdata_00_bnk002\n"
                             "\n\t.bank\t2\nsongdata_00_bnk002:\n\tdb\t$ff,255,0\n"
                             "\n\t.bank\t5\n\tdb\t$00\t;Trk A; song.mml: 1\n";
    EXPECT_EQ(checkProgram({{"define.inc", config}, {"effect.h", tones}, {"song.h", song}}),
              std::vector<std::string>{});
}

TEST(AsmCheckTest, LabelDefinedTwiceAcrossFilesIsReported) {
    EXPECT_EQ(checkProgram({{"effect.h", "x:\n"}, {"song.h", "\n\nx:\t;Trk A\n"}}),
              std::vector<std::string>{"song.h:3: label x already defined at effect.h:1"});
}

TEST(AsmCheckTest, NamedLabelsMustBeDefinedSomewhere) {
    // A label may be used before the file that defines it, so names can be judged only once the
    // whole program is known.
    EXPECT_EQ(checkProgram({{"effect.h", "\tdw\tlater\n"}, {"song.h", "later:\n"}}),
              std::vector<std::string>{});
    EXPECT_EQ(checkOne("\tdw\ta_exit\n\tdb\tbank(b_lp)*2\n"),
              (std::vector<std::string>{"song.h:1: dw names a_exit, which no label defines",
                                        "song.h:2: bank() names b_lp, which no label defines"}));
}

TEST(AsmCheckTest, PlainDbValuesMustBeBytes) {
    EXPECT_EQ(checkOne("\tdb\t$ff,$100\n\tdb\t256, 255\n\tdb\t-1\n"),
              (std::vector<std::string>{"song.h:1: db value $100 is not a byte",
                                        "song.h:2: db value 256 is not a byte",
                                        "song.h:3: db value -1 is not a byte"}));
    // Expressions are not judged as byte values: X is defined nowhere and still draws no
    // complaint. The label a is defined because bank() does check its name.
    EXPECT_EQ(checkOne("\tdb\t2*2,(X + 0*2)*2,bank(a)*2\na:\n"), std::vector<std::string>{});
}

TEST(AsmCheckTest, BankPastTheLastIsReported) {
    // Both banks get an .org, so the number alone can cause a message: 127 is the last accepted
    // and 128 the first refused.
    EXPECT_EQ(checkOne("\t.bank\t127\n\t.org\t$a000\n\t.bank\t128\n\t.org\t$a000\n"),
              std::vector<std::string>{"song.h:3: .bank 128 is past the last bank"});
    // A bank given through a symbol passes with neither its number nor its missing .org reported.
    EXPECT_EQ(checkOne("\t.bank\tDPCM_EXTRA_BANK_START + 61*2 + 3 - 2\n"),
              std::vector<std::string>{});
}

TEST(AsmCheckTest, FirstEntryOfABankNeedsItsOrigin) {
    // Blank lines may stand between .bank and .org, and the second entry of bank 4 needs no
    // origin.
    EXPECT_EQ(checkOne("\t.bank\t0\n\n\t.bank\t4\n\n\t.org\t$a000\n\t.bank\t4\n"),
              std::vector<std::string>{});
    // The label comes between .bank and .org, so the origin arrives too late; the message names
    // the line of the .bank.
    EXPECT_EQ(checkOne("\t.bank\t3\nx:\n\t.org\t$e000\n"),
              std::vector<std::string>{"song.h:1: .bank 3 is entered without an .org"});
    // The tone/envelope file may have entered the bank first.
    EXPECT_EQ(
        checkProgram({{"effect.h", "\t.bank\t2\n\t.org\t$c000\n"}, {"song.h", "\t.bank\t2\n"}}),
        std::vector<std::string>{});
}

} // namespace
} // namespace velmoc::asmcheck
