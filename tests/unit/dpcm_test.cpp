#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/diagnostics.h"
#include "base/file.h"
#include "base/writer.h"
#include "definitions/dpcm.h"
#include "format/bank.h"
#include "source/classifier.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

namespace fs = std::filesystem;

constexpr int CONT = STATUS_DPCM | STATUS_CONTINUATION;

// One score line as the classifier leaves it.
struct Row {
    int status;
    int param;
    const char* text; // from the "{" of a first line, else the line's payload
};

// The text of a row whose sample name, if it has one, names the file in
// `sample_dir`: the name that opens a first line's "{" (after blanks and an
// opening quote) gets the folder and a "/" put before it. Further lines,
// empty names and other rows are kept as written.
std::string inFolder(const Row& row, const std::string& sample_dir) {
    std::string text = row.text;
    if (sample_dir.empty() || row.status != STATUS_DPCM) {
        return text;
    }
    size_t at = text.find('{');
    if (at == std::string::npos) {
        return text;
    }
    at = text.find_first_not_of(" \t", at + 1);
    if (at != std::string::npos && text[at] == '"') {
        ++at;
    }
    if (at == std::string::npos || at >= text.size() || text[at] == '"' || text[at] == '}') {
        return text;
    }
    return text.insert(at, sample_dir + "/");
}

// A classified table of "song.mml" built from rows, with text the parser may
// cut in place. Given a folder, the sample names of the rows name files in it.
class Table {
  public:
    explicit Table(const std::vector<Row>& rows, const std::string& sample_dir = "")
        : lines_(rows.size() + 1) {
        lines_[0].filename = "song.mml";
        lines_[0].line = static_cast<int>(rows.size());
        lines_[0].status = STATUS_TABLE_HEAD;
        for (size_t i = 0; i < rows.size(); i++) {
            const std::string text = inFolder(rows[i], sample_dir);
            texts_.push_back(std::make_unique<char[]>(text.size() + 1));
            text.copy(texts_.back().get(), text.size());
            texts_.back()[text.size()] = '\0';
            LineRecord& l = lines_[i + 1];
            l.filename = "song.mml";
            l.line = static_cast<int>(i + 1);
            l.status = rows[i].status;
            l.param = rows[i].param;
            l.str = texts_.back().get();
        }
    }
    LineRecord* get() { return lines_.data(); }

  private:
    std::vector<std::unique_ptr<char[]>> texts_;
    std::vector<LineRecord> lines_;
};

void writeFile(const std::string& name, size_t size, char fill) {
    std::ofstream(name, std::ios::binary) << std::string(size, fill);
}

// Each test has a scratch folder holding a few sample files, and the sample
// state of a fresh run as the definition phase leaves it before parsing.
// Wherever a test opens a sample, it names it by the path that leads from the
// working folder into the scratch folder: the working folder is the
// process's, shared by tests running at once, so it is never changed; and a
// name in a score cannot begin with "/", which starts a comment there.
class Dpcm : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        folder_ = fs::relative(scratch_.path(), fs::current_path()).string();
        ASSERT_FALSE(folder_.empty());
        ASSERT_NE(folder_.front(), '/');
        fs::create_directories(scratch_.path() / "folder");
        writeFile(scratch_.file("kick.dmc"), 577, 'U');
        writeFile(scratch_.file("hundred.dmc"), 100, 'h');
        writeFile(scratch_.file("big.dmc"), 5000, 'b');
        writeFile(scratch_.file("a.dmc"), 17, 'a');
        writeFile(scratch_.file("snare.dmc"), 33, 's');
        writeFile(scratch_.file("my kick, 2.dmc"), 49, 'm');
        ASSERT_EQ(::mkfifo(scratch_.file("pipe.dmc").c_str(), 0600), 0);
    }

    // The path of `name` in the scratch folder from the working folder.
    std::string path(const char* name) const { return folder_ + "/" + name; }
    // The same path, kept as long as the test for an entry to point at.
    const char* sample(const char* name) {
        paths_.push_back(path(name));
        return paths_.back().c_str();
    }

    // The table must outlive the entries, whose names point into its text.
    std::string parse(Table& table) {
        const size_t from = console_.text.size();
        parseSamples(DefinitionIndex(table.get()), dpcm_tbl, inputs_, console_.diag);
        return console_.text.substr(from);
    }

    // What the sample writer writes of the image.
    std::string samplesWritten() {
        return test::written(
            [this](Writer& out) { writeSampleBytes(out, dpcm_data, dpcm_size, banks); });
    }

    // An owner of `size` bytes at `no`, as parsing leaves it.
    void define(int no, const char* name, int size) {
        dpcm_tbl[no].flag = 1;
        dpcm_tbl[no].index = -1;
        dpcm_tbl[no].fname = name;
        dpcm_tbl[no].size = size;
    }

    test::ScratchDir scratch_;
    std::string folder_; // the scratch folder, reached from the working folder
    std::deque<std::string> paths_;
    test::Console console_;
    InputFiles inputs_;
    Banks banks;
    SampleEntry dpcm_tbl[DPCM_MAX];
    SampleEntry xpcm_tbl[DPCM_MAX];
    SampleImage dpcm_data;
    int dpcm_size = 0;
};

const char* const W6_1 = "Warning: song.mml      1: DPCM size mod 16 is not 1\n";

struct ParseCase {
    std::vector<Row> rows;
    const char* out;
    // The entry of the first line afterwards; -1 fields are not checked.
    int flag;
    int freq;
    int size;
    int delta;
    const char* fname;
};

TEST_F(Dpcm, ParsesParametersAndReportsEachFault) {
    const ParseCase cases[] = {
        {{{STATUS_DPCM, 0, "{ kick.dmc 15 }"}}, "", 1, 15, 577, 0, "kick.dmc"},
        {{{STATUS_DPCM, 1, "{ kick.dmc 14, 0, 64, 1 }"}}, "", 1, 0x4e, 577, 64, "kick.dmc"},
        {{{STATUS_DPCM, 1, "{kick.dmc 14,0,255,2}"}}, "", 1, 0x8e, 577, 255, nullptr},
        {{{STATUS_DPCM, 2, "{ hundred.dmc 15 }"}}, W6_1, 1, 15, 100, 0, nullptr},
        {{{STATUS_DPCM, 2, "{ snare.dmc,15 }"}},
         "Error  : song.mml      1: DPCM file not found\n"
         "Warning: song.mml      1: DPCM size mod 16 is not 1\n",
         0,
         -1,
         0,
         -1,
         "snare.dmc,15"},
        {{{STATUS_DPCM, 2, "{ \"snare.dmc\",15 }"}}, "", 1, 15, 33, 0, "snare.dmc"},
        {{{STATUS_DPCM, 2, "{ \"my kick, 2.dmc\" 3 }"}}, "", 1, 3, 49, 0, "my kick, 2.dmc"},
        {{{STATUS_DPCM, 3, "{ big.dmc 15 }"}},
         "Error  : song.mml      1: DPCM file size over\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 3, "{ big.dmc 15 4081 }"}}, "", 1, 15, 4081, 0, nullptr},
        {{{STATUS_DPCM, 3, "{ big.dmc 15 4082 }"}},
         "Error  : song.mml      1: DPCM file size over\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 3, "{ a.dmc 15 0 }"}}, "", 1, 15, 17, 0, nullptr},
        {{{STATUS_DPCM, 3, "{ big.dmc 15 16384 }"}},
         "Error  : song.mml      1: DPCM definition is wrong\n"
         "Error  : song.mml      1: DPCM file size over\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 4, "{ a.dmc }"}},
         "Error  : song.mml      1: DPCM parameter is lacking\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 4, "{ }"}},
         "Error  : song.mml      1: DPCM parameter is lacking\n"
         "Warning: song.mml      1: DPCM size mod 16 is not 1\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 4, "{ a.dmc 16 }"}},
         "Error  : song.mml      1: DPCM definition is wrong\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 4, "{ a.dmc -1 }"}},
         "Error  : song.mml      1: DPCM definition is wrong\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 4, "{ a.dmc 1 0 128 }"}},
         "Error  : song.mml      1: DPCM definition is wrong\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 4, "{ a.dmc 1 0 0 3 }"}},
         "Error  : song.mml      1: DPCM definition is wrong\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 4, "{ a.dmc 1 0 0 0 0 }"}},
         "Error  : song.mml      1: DPCM definition is wrong\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 4, "{ a.dmc 1,,0 }"}},
         "Error  : song.mml      1: DPCM definition is wrong\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 4, "{ a.dmc q }"}},
         "Error  : song.mml      1: DPCM definition is wrong\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        // A folder or a missing file cannot serve as a sample.
        {{{STATUS_DPCM, 5, "{ folder 15 }"}},
         "Error  : song.mml      1: DPCM file not found\n"
         "Warning: song.mml      1: DPCM size mod 16 is not 1\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        // Opening a pipe would wait for a writer for ever.
        {{{STATUS_DPCM, 5, "{ pipe.dmc 15 }"}},
         "Error  : song.mml      1: DPCM file not found\n"
         "Warning: song.mml      1: DPCM size mod 16 is not 1\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 5, "{ \"\" 15 }"}},
         "Error  : song.mml      1: DPCM file not found\n"
         "Warning: song.mml      1: DPCM size mod 16 is not 1\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        // The name as the last token: the rate comes from the next line.
        {{{STATUS_DPCM, 5, "{ a.dmc"}, {CONT, 5, "15 }"}}, "", 1, 15, 17, 0, "a.dmc"},
        {{{STATUS_DPCM, 5, "{ \"a.dmc"}, {CONT, 5, "15 }"}}, "", 1, 15, 17, 0, "a.dmc"},
        // Lines that do not continue the block are passed over.
        {{{STATUS_DPCM, 5, "{ a.dmc"}, {STATUS_NONE, 0, ""}, {CONT, 5, "2 }"}},
         "",
         1,
         2,
         17,
         0,
         nullptr},
        // The size warning names the line of "}" of a complete definition.
        {{{STATUS_DPCM, 6, "{ hundred.dmc"}, {CONT, 6, "15 }"}},
         "Warning: song.mml      2: DPCM size mod 16 is not 1\n",
         1,
         15,
         100,
         0,
         nullptr},
        // After an error the block's further lines are reported on their own.
        {{{STATUS_DPCM, 6, "{ a.dmc"}, {CONT, 6, "}"}},
         "Error  : song.mml      1: DPCM parameter is lacking\n"
         "Error  : song.mml      2: DPCM definition is wrong\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        {{{STATUS_DPCM, 6, "{ a.dmc 16"}, {CONT, 6, "1 }"}},
         "Error  : song.mml      1: DPCM definition is wrong\n"
         "Error  : song.mml      2: DPCM definition is wrong\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        // An open block at the end of the table is incomplete.
        {{{STATUS_DPCM, 7, "{ a.dmc 15"}},
         "Error  : song.mml      1: DPCM definition is wrong\n",
         0,
         -1,
         -1,
         -1,
         nullptr},
        // A second definition of the number warns and replaces the first.
        {{{STATUS_DPCM, 8, "{ a.dmc 15 }"}, {STATUS_DPCM, 8, "{ kick.dmc 3 }"}},
         "Warning: song.mml      2: This definition number is already used\n",
         1,
         3,
         577,
         0,
         "kick.dmc"},
        // ... but not when the first one failed.
        {{{STATUS_DPCM, 8, "{ a.dmc }"}, {STATUS_DPCM, 8, "{ kick.dmc 3 }"}},
         "Error  : song.mml      1: DPCM parameter is lacking\n",
         1,
         3,
         577,
         0,
         nullptr},
    };
    for (const ParseCase& c : cases) {
        clearSamples(dpcm_tbl);
        const std::string label = c.rows[0].text;
        Table table(c.rows, folder_);
        EXPECT_EQ(parse(table), c.out) << label;
        const SampleEntry& e = dpcm_tbl[c.rows[0].param];
        EXPECT_EQ(e.flag, c.flag) << label;
        EXPECT_EQ(e.index, -1) << label;
        if (c.freq >= 0) {
            EXPECT_EQ(e.freq, c.freq) << label;
        }
        if (c.size >= 0) {
            EXPECT_EQ(e.size, c.size) << label;
        }
        if (c.delta >= 0) {
            EXPECT_EQ(e.delta_init, c.delta) << label;
        }
        if (c.fname != nullptr) {
            ASSERT_NE(e.fname, nullptr) << label;
            EXPECT_STREQ(e.fname, path(c.fname).c_str()) << label;
        }
    }
}

TEST_F(Dpcm, DefinitionsInAnIncludedTableAreRead) {
    Table inner({{STATUS_DPCM, 9, "{ a.dmc 7 }"}}, folder_);
    inner.get()[0].filename = "inc.mml";
    inner.get()[1].filename = "inc.mml";
    Table outer({{STATUS_INCLUDE, 0, "inc.mml"}});
    outer.get()[1].inc_ptr = inner.get();
    parseSamples(DefinitionIndex(outer.get()), dpcm_tbl, inputs_, console_.diag);
    EXPECT_EQ(dpcm_tbl[9].flag, 1);
    EXPECT_EQ(dpcm_tbl[9].freq, 7);
}

TEST_F(Dpcm, MaximumIsTheHighestDefinedEntryPlusOne) {
    EXPECT_EQ(sampleRowsUsed(dpcm_tbl), 0);
    define(5, "a.dmc", 17);
    define(2, "a.dmc", 17);
    EXPECT_EQ(sampleRowsUsed(dpcm_tbl), 6);
    define(63, "a.dmc", 17);
    EXPECT_EQ(sampleRowsUsed(dpcm_tbl), 64);
}

TEST_F(Dpcm, TheLongestLowestDefinitionOfAFileOwnsItsData) {
    define(0, "x.dmc", 200);
    define(1, "y.dmc", 300);
    define(3, "x.dmc", 300);
    define(4, "x.dmc", 300);
    define(6, "x.dmc", 100);
    define(7, "./x.dmc", 400); // names are compared as written
    shareSampleFiles(dpcm_tbl);
    EXPECT_EQ(dpcm_tbl[0].index, 3);
    EXPECT_EQ(dpcm_tbl[1].index, -1);
    EXPECT_EQ(dpcm_tbl[3].index, -1);
    EXPECT_EQ(dpcm_tbl[4].index, 3);
    EXPECT_EQ(dpcm_tbl[6].index, 3);
    EXPECT_EQ(dpcm_tbl[7].index, -1);
}

TEST_F(Dpcm, UndefinedEntriesTakeNoPartInSharing) {
    define(0, "x.dmc", 300);
    define(1, "x.dmc", 200);
    dpcm_tbl[0].flag = 0;
    shareSampleFiles(dpcm_tbl);
    EXPECT_EQ(dpcm_tbl[0].index, -1);
    EXPECT_EQ(dpcm_tbl[1].index, -1);
}

TEST_F(Dpcm, LengthsArePaddedAndOwnersAlignedTo64) {
    define(0, "hundred.dmc", 100);
    define(1, "kick.dmc", 577);
    define(2, "kick.dmc", 0);
    dpcm_tbl[2].index = 1;
    define(3, "empty.dmc", 0);
    EXPECT_EQ(packSamples(dpcm_tbl, banks), 768 + 1);
    EXPECT_EQ(dpcm_tbl[0].size, 113);
    EXPECT_EQ(dpcm_tbl[0].start_adr, 0);
    EXPECT_EQ(dpcm_tbl[1].size, 577);
    EXPECT_EQ(dpcm_tbl[1].start_adr, 128);
    EXPECT_EQ(dpcm_tbl[2].size, 1);
    EXPECT_EQ(dpcm_tbl[2].start_adr, 0); // a sharing entry is not placed
    EXPECT_EQ(dpcm_tbl[3].size, 1);
    EXPECT_EQ(dpcm_tbl[3].start_adr, 128 + 640);
    EXPECT_EQ(banks.samples_switch_banks, 0);
}

TEST_F(Dpcm, AFullPageSendsTheNextOwnerToTheNextPage) {
    for (int i = 0; i < 5; i++) {
        define(i * 2, "a.dmc", 4033); // 4096 bytes each after alignment
    }
    EXPECT_EQ(packSamples(dpcm_tbl, banks), 0x4000 + 4033);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(dpcm_tbl[i * 2].start_adr, i * 4096);
        EXPECT_EQ(dpcm_tbl[i * 2].bank_ofs, 0);
    }
    EXPECT_EQ(dpcm_tbl[8].start_adr, 0x4000);
    EXPECT_EQ(dpcm_tbl[8].bank_ofs, 1);
    EXPECT_EQ(banks.samples_switch_banks, 1);
}

TEST_F(Dpcm, ASampleNeverCrossesAPage) {
    define(0, "a.dmc", 4081);
    define(1, "b.dmc", 4081);
    define(2, "c.dmc", 4081);
    define(3, "d.dmc", 2049); // ends at 14337, next start 14400
    define(4, "e.dmc", 2049); // 14400 + 2049 does not fit
    define(5, "f.dmc", 4081);
    EXPECT_EQ(packSamples(dpcm_tbl, banks), 0x4000 + 2112 + 4081);
    EXPECT_EQ(dpcm_tbl[3].start_adr, 12288);
    EXPECT_EQ(dpcm_tbl[4].start_adr, 0x4000);
    EXPECT_EQ(dpcm_tbl[4].bank_ofs, 1);
    EXPECT_EQ(dpcm_tbl[5].start_adr, 0x4000 + 2112);
    EXPECT_EQ(dpcm_tbl[5].bank_ofs, 1);
}

TEST_F(Dpcm, LoadingKeepsTheFillWhereNoFileSuppliesBytes) {
    define(0, sample("a.dmc"), 17);
    define(1, sample("missing.dmc"), 33);
    define(2, sample("folder"), 17);
    define(3, sample("kick.dmc"), 33);  // longer file: only its first 33 bytes
    define(4, sample("snare.dmc"), 49); // file shorter than its length
    define(5, sample("a.dmc"), 17);
    dpcm_tbl[5].index = 0;
    define(6, sample("pipe.dmc"), 17); // a file replaced by a pipe since parsing
    dpcm_size = packSamples(dpcm_tbl, banks);
    ASSERT_EQ(dpcm_size, 320 + 17);
    loadSamples(dpcm_tbl, dpcm_data, dpcm_size);
    ASSERT_EQ(dpcm_data.size(), 337u);
    std::string expected(337, '\xaa');
    expected.replace(0, 17, std::string(17, 'a'));
    expected.replace(192, 33, std::string(33, 'U'));
    expected.replace(256, 33, std::string(33, 's'));
    EXPECT_EQ(std::string(dpcm_data.begin(), dpcm_data.end()), expected);
}

TEST_F(Dpcm, LoadingAnEmptyImageReadsNothing) {
    define(0, sample("a.dmc"), 17);
    dpcm_size = 0; // refused by the total size check
    loadSamples(dpcm_tbl, dpcm_data, dpcm_size);
    EXPECT_TRUE(dpcm_data.empty());
}

TEST_F(Dpcm, TableRowsNameTheOwnersAddressAndFile) {
    define(0, "kick.dmc", 577);
    dpcm_tbl[0].freq = 15;
    define(2, "kick.dmc", 577);
    dpcm_tbl[2].freq = 0x4e;
    dpcm_tbl[2].delta_init = 64;
    define(3, "hundred.dmc", 100);
    dpcm_tbl[3].delta_init = 255;
    shareSampleFiles(dpcm_tbl);
    packSamples(dpcm_tbl, banks);
    const std::string text = test::written([this](Writer& out) {
        writeSampleTable(out, dpcm_tbl, "dpcm_data", sampleRowsUsed(dpcm_tbl), banks);
    });
    EXPECT_EQ(text, "dpcm_data:\n"
                    "\tdb\t$0f,$00,$00,$24\t;kick.dmc\n"
                    "\tdb\t$00,$00,$00,$00\t;unused\n"
                    "\tdb\t$4e,$40,$00,$24\t;kick.dmc\n"
                    "\tdb\t$00,$ff,$0a,$07\t;hundred.dmc\n"
                    "\n");
}

TEST_F(Dpcm, BankTableFollowsWhenSamplesFillMoreThanAPage) {
    define(0, "a0.dmc", 4033);
    define(1, "a1.dmc", 4033);
    define(2, "a2.dmc", 4033);
    define(3, "a3.dmc", 4033);
    define(5, "e.dmc", 4033);
    define(6, "e.dmc", 17);
    define(7, "f.dmc", 4081);
    shareSampleFiles(dpcm_tbl);
    packSamples(dpcm_tbl, banks);
    const std::string text = test::written([this](Writer& out) {
        writeSampleTable(out, dpcm_tbl, "dpcm_data", sampleRowsUsed(dpcm_tbl), banks);
    });
    EXPECT_EQ(text, "dpcm_data:\n"
                    "\tdb\t$00,$00,$00,$fc\t;a0.dmc\n"
                    "\tdb\t$00,$00,$40,$fc\t;a1.dmc\n"
                    "\tdb\t$00,$00,$80,$fc\t;a2.dmc\n"
                    "\tdb\t$00,$00,$c0,$fc\t;a3.dmc\n"
                    "\tdb\t$00,$00,$00,$00\t;unused\n"
                    "\tdb\t$00,$00,$00,$fc\t;e.dmc\n"
                    "\tdb\t$00,$00,$00,$01\t;e.dmc\n"
                    "\tdb\t$00,$00,$40,$ff\t;f.dmc\n"
                    "dpcm_data_bank:\n"
                    "\tdb\t2*2\t;a0.dmc\n"
                    "\tdb\t2*2\t;a1.dmc\n"
                    "\tdb\t2*2\t;a2.dmc\n"
                    "\tdb\t2*2\t;a3.dmc\n"
                    "\tdb\t0\t;unused\n"
                    "\tdb\t(DPCM_EXTRA_BANK_START + 0*2)*2\t;e.dmc\n"
                    "\tdb\t(DPCM_EXTRA_BANK_START + 0*2)*2\t;e.dmc\n"
                    "\tdb\t(DPCM_EXTRA_BANK_START + 0*2)*2\t;f.dmc\n"
                    "\n");
}

TEST_F(Dpcm, SampleBytesRunSixteenToALine) {
    // Bank 2's origin is written the first time a run enters the bank; enter
    // it beforehand so that only the sample lines are written here.
    const int saved_maximum = banks.bank_maximum;
    test::written([this](Writer& out) { putBankOrigin(banks, out, 2); });
    banks.bank_maximum = saved_maximum;
    dpcm_size = 32;
    dpcm_data.assign(32, DPCM_FILL);
    dpcm_data[0] = 0x01;
    dpcm_data[15] = 0xfe;
    dpcm_data[16] = 0x10;
    const std::string aa15 = ",$aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa";
    // A full last line is followed by an empty one; then the text goes
    // back to bank 0.
    EXPECT_EQ(samplesWritten(), ";DPCM samples\n"
                                "\t.bank\t2\n"
                                "\tdb\t$01,$aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa,"
                                "$aa,$aa,$aa,$aa,$fe\n"
                                "\tdb\t$10" +
                                    aa15 + "\n\n\t.bank\t0\n");
    EXPECT_EQ(banks.dpcm_extra_bank_num, 0);
}

TEST_F(Dpcm, EmptyTablesWriteTheirFrames) {
    EXPECT_EQ(test::written(
                  [this](Writer& out) { writeSampleTable(out, dpcm_tbl, "dpcm_data", 0, banks); }),
              "dpcm_data:\n\n");
    EXPECT_EQ(samplesWritten(), ";DPCM samples\n\n");
    EXPECT_EQ(
        test::written([this](Writer& out) { writeEmptyXpcmTable(out, xpcm_tbl, "xpcm_data", 0); }),
        "xpcm_data:\n\n\n");
}

} // namespace
} // namespace velmoc
