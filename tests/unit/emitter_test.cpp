#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compiler/bank.h"
#include "compiler/emitter.h"
#include "source/diagnostics.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using test::readAll;

class EmitterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fp_ = std::tmpfile();
        ASSERT_NE(fp_, nullptr);
        putAsm_pos = 0;
        mml_file_name = "song.mml";
        mml_line_pos = 0;
        mml_trk = 0;
        resetBankState();
        startTrackBytes();
        error_flag = 0;
        message_flag = 1;
    }
    void TearDown() override { std::fclose(fp_); }
    std::FILE* fp_ = nullptr;
};

TEST_F(EmitterTest, EightBytesMakeACommentedLineAndTheNinthOpensANewOne) {
    mml_trk = 27;
    for (int i = 0; i < 9; ++i) {
        // The comment names the position current at each line's first byte.
        mml_line_pos = 10 + i;
        putAsm(fp_, 0x100 + i);
    }
    EXPECT_EQ(putAsm_pos, 1);
    EXPECT_EQ(readAll(fp_), "\tdb\t$00,$01,$02,$03,$04,$05,$06,$07\t;Trk b; song.mml: 10\n"
                            "\tdb\t$08");
}

TEST_F(EmitterTest, ByteIsTheLowEightBitsInLowerCaseHex) {
    putAsm(fp_, -1);
    putAsm(fp_, 0xab);
    putAsm(fp_, 0x1fe);
    EXPECT_EQ(readAll(fp_), "\tdb\t$ff,$ab,$fe");
}

TEST_F(EmitterTest, BankJumpWritesTheOriginOfANewBankOnlyOnce) {
    putAsm(fp_, 0x20);
    putBankJump(fp_, 3, 5);
    EXPECT_EQ(putAsm_pos, 0);
    putAsm(fp_, 0x21);
    putBankJump(fp_, 4, 5);
    EXPECT_EQ(readAll(fp_), "\tdb\t$20,$ee"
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
    putBankOrigin(fp_, 0); // placed from the start
    putBankOrigin(fp_, 1);
    putBankOrigin(fp_, 3);
    putBankOrigin(fp_, 9);
    putBankOrigin(fp_, 6);
    putBankOrigin(fp_, 9);
    putBankOrigin(fp_, 128); // no such bank
    EXPECT_EQ(bank_maximum, 9);
    EXPECT_EQ(readAll(fp_), "\t.org\t$a000\n\t.org\t$e000\n\t.org\t$a000\n\t.org\t$a000\n");
}

TEST_F(EmitterTest, LegalBanksDependOnBankSwitching) {
    EXPECT_EQ(checkBankRange(127), 1);
    EXPECT_EQ(checkBankRange(128), 0);
    EXPECT_EQ(checkBankRange(-1), 0);
    dont_bankswitch = 1;
    EXPECT_EQ(checkBankRange(3), 1);
    EXPECT_EQ(checkBankRange(4), 0);
}

TEST_F(EmitterTest, ATrackWritesAtMostTheBytesOfAllBanks) {
    startTrackBytes();
    mml_line_pos = 7;
    for (long i = 0; i < TRACK_BYTES_MAX; ++i) {
        putAsm(fp_, 0);
    }
    EXPECT_EQ(error_flag, 0);
    const std::string full = readAll(fp_);
    testing::internal::CaptureStdout();
    putAsm(fp_, 1);
    putAsm(fp_, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error  : song.mml      7: Track data too long\n");
    EXPECT_EQ(readAll(fp_), full);
    startTrackBytes();
    putAsm(fp_, 3);
    EXPECT_NE(readAll(fp_), full);
    error_flag = 0;
}

} // namespace
} // namespace velmoc
