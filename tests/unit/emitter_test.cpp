/*
 * Drives the assembler text emitter through one shared string and compares that string with the
 * exact expected output. Bytes pass from an Emitter through a Writer into the string, while errors
 * go to a test console. Because the emitter holds back an unfinished line, tests flush it with
 * text() before comparing the last bytes. Bank origins and bank limits are checked against a
 * separate Banks state that carries over between calls within a test.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/diagnostics.h"
#include "base/writer.h"
#include "compiler/emitter.h"
#include "format/bank.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

// Every test writes one track of "song.mml" into a text of its own.
class EmitterTest : public ::testing::Test {
  protected:
    void SetUp() override { em_.mml_file_name = "song.mml"; }

    // Members are initialised in declaration order, so the string must precede the writer bound to
    // it, and the writer and console must precede the emitter that takes both.
    std::string text_;
    Writer out_{text_};
    test::Console console_;
    Banks banks_;
    Emitter em_{out_, console_.diag, 0};
};

TEST_F(EmitterTest, EightBytesMakeACommentedLineAndTheNinthOpensANewOne) {
    em_.mml_trk = 27;
    for (int i = 0; i < 9; ++i) {
        // The comment names the position current at each line's first byte.
        em_.mml_line_pos = 10 + i;
        putAsm(em_, 0x100 + i);
    }
    EXPECT_EQ(em_.putAsm_pos, 1);
    // A full line is written at once; the open one waits for its end or for
    // the next text.
    EXPECT_EQ(text_, "\tdb\t$00,$01,$02,$03,$04,$05,$06,$07\t;Trk b; song.mml: 10\n");
    // Flushing writes the open line without a trailing comment or newline, so more bytes could
    // still follow on it.
    em_.text();
    EXPECT_EQ(text_, "\tdb\t$00,$01,$02,$03,$04,$05,$06,$07\t;Trk b; song.mml: 10\n"
                     "\tdb\t$08");
}

TEST_F(EmitterTest, WithoutLineCommentsAFullLineEndsAfterItsLastByte) {
    Emitter plain(out_, console_.diag, 0, false);
    for (int i = 0; i < 10; ++i) {
        putAsm(plain, 0xf0 + i);
    }
    EXPECT_EQ(plain.putAsm_pos, 2);
    plain.text();
    EXPECT_EQ(text_, "\tdb\t$f0,$f1,$f2,$f3,$f4,$f5,$f6,$f7\n"
                     "\tdb\t$f8,$f9");
}

TEST_F(EmitterTest, SourcePositionOfARecordWithoutFileIsEmpty) {
    CommandRecord c;
    c.line = 7;
    setSourcePosition(em_, c);
    // EXPECT_STREQ tells a null pointer from "", so this requires a real empty string.
    EXPECT_STREQ(em_.mml_file_name, "");
    EXPECT_EQ(em_.mml_line_pos, 7);
}

TEST_F(EmitterTest, ByteIsTheLowEightBitsInLowerCaseHex) {
    putAsm(em_, -1);
    putAsm(em_, 0xab);
    putAsm(em_, 0x1fe);
    em_.text();
    EXPECT_EQ(text_, "\tdb\t$ff,$ab,$fe");
}

TEST_F(EmitterTest, BankJumpWritesTheOriginOfANewBankOnlyOnce) {
    putAsm(em_, 0x20);
    putBankJump(em_, banks_, 3, 5);
    // The jump appends $ee to the open line and then ends it, so position 0 makes the next byte
    // start a fresh "db" under the new label.
    EXPECT_EQ(em_.putAsm_pos, 0);
    putAsm(em_, 0x21);
    // Bank 5 already has its origin, so this second jump repeats ".bank" but not ".org"; a second
    // origin would place the new data over the first.
    putBankJump(em_, banks_, 4, 5);
    EXPECT_EQ(text_, "\tdb\t$20,$ee"
                     "\n\tdb\tbank(songdata_03_bnk005)*2\n"
                     "\tdw\tsongdata_03_bnk005\n"
                     "\n\t.bank\t5\n"
                     "\t.org\t$a000\n"
                     "songdata_03_bnk005:\n"
                     "\tdb\t$21,$ee"
                     "\n\tdb\tbank(songdata_04_bnk005)*2\n"
                     "\tdw\tsongdata_04_bnk005\n"
                     "\n\t.bank\t5\n"
                     "songdata_04_bnk005:\n");
}

TEST_F(EmitterTest, OriginsOfEachBankAndTheHighestBank) {
    // Of these seven calls only 1, 3, 9 and 6 write a line, in that order. The repeated 9 adds
    // nothing, and neither 6 nor 128 changes the maximum of 9.
    putBankOrigin(banks_, out_, 0); // placed from the start
    putBankOrigin(banks_, out_, 1);
    putBankOrigin(banks_, out_, 3);
    putBankOrigin(banks_, out_, 9);
    putBankOrigin(banks_, out_, 6);
    putBankOrigin(banks_, out_, 9);
    putBankOrigin(banks_, out_, 128); // no such bank
    EXPECT_EQ(banks_.bank_maximum, 9);
    EXPECT_EQ(text_, "\t.org\t$a000\n\t.org\t$e000\n\t.org\t$a000\n\t.org\t$a000\n");
}

// With switching the legal range is 0 to 127; without it, 0 to 3.
TEST_F(EmitterTest, LegalBanksDependOnBankSwitching) {
    EXPECT_TRUE(isUsableBank(banks_, 127));
    EXPECT_FALSE(isUsableBank(banks_, 128));
    EXPECT_FALSE(isUsableBank(banks_, -1));
    banks_.no_bank_switching = true;
    EXPECT_TRUE(isUsableBank(banks_, 3));
    EXPECT_FALSE(isUsableBank(banks_, 4));
}

TEST_F(EmitterTest, ATrackWritesAtMostTheBytesOfAllBanks) {
    em_.mml_line_pos = 7;
    for (long i = 0; i < TRACK_BYTES_MAX; ++i) {
        putAsm(em_, 0);
    }
    EXPECT_EQ(console_.diag.error_reported, 0);
    const std::string full = text_;
    putAsm(em_, 1);
    // Two bytes over the limit give a single error, and neither reaches the text.
    putAsm(em_, 2);
    EXPECT_EQ(console_.text, "Error  : song.mml      7: Track data too long\n");
    // The flush adds nothing because the limit falls on a full line of eight bytes, already
    // written.
    em_.text();
    EXPECT_EQ(text_, full);
    // The next track, written into the same file, counts its bytes anew.
    Emitter next(out_, console_.diag, em_.mml_trk);
    next.mml_file_name = em_.mml_file_name;
    putAsm(next, 3);
    next.text();
    EXPECT_NE(text_, full);
}

} // namespace
} // namespace velmoc
