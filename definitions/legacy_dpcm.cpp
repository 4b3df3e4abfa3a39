/*
 * Turns sample definitions into rows of a SampleEntry table, then writes the rows and the sample
 * data as assembler text. Both parsers run the same LegacySampleKind and steer it with a
 * SampleRule. In a finished table flag 0 means undefined, index -1 marks the row that owns its
 * file, and an index within the table names the owner of a shared one. Ownership has to be settled
 * before alignLegacySamples hands out addresses, and that has to happen before writeLegacySamples
 * reads them. Writing and skipping XPCM banks go through placeXPCM, so both count banks alike.
 */
#include "definitions/legacy_dpcm.h"

#include <algorithm>
#include <filesystem>

#include "definitions/walk.h"
#include "source/classifier.h"
#include "source/strings.h"

namespace velmoc {

namespace {

// Bounds the size as written in a definition. The limit of each kind is tighter and is checked in
// finish: a DPCM size of 5000 gets past store, then fails there with the "size over" error.
constexpr int GIVEN_SIZE_MAX = 16383;
constexpr int DPCM_SIZE_STEP = 16;
constexpr unsigned LENGTH_BYTE_MAX = 0xff;
constexpr int XPCM_ORIGIN = 0x6000;

constexpr int PARAM_COUNT = 3; // the file, the rate and a size

// What differs between the two kinds of legacy sample.
struct SampleRule {
    int status;
    ErrorNo wrong;
    ErrorNo lacking;
    ErrorNo not_found;
    ErrorNo too_long;
    int32_t longest;
    // An XPCM file is included whole, whatever size is given; of a DPCM
    // file only the size given is read into the image.
    bool whole_file_placed;
};

constexpr SampleRule dpcm_rule{STATUS_DPCM,
                               ERR_DPCM_WRONG,
                               ERR_DPCM_LACKING,
                               ERR_DPCM_FILE_NOT_FOUND,
                               ERR_DPCM_FILE_SIZE_OVER,
                               LEGACY_DPCM_SAMPLE_MAX,
                               false};
constexpr SampleRule xpcm_rule{STATUS_XPCM,
                               ERR_XPCM_WRONG,
                               ERR_XPCM_LACKING,
                               ERR_XPCM_FILE_NOT_FOUND,
                               ERR_XPCM_FILE_SIZE_OVER,
                               XPCM_SAMPLE_MAX,
                               true};

// Only a regular file serves as a sample; anything else counts as missing.
int32_t regularFileSize(const char* name) {
    // Passing an error code keeps the query from throwing; when the query fails it yields false,
    // so the file counts as missing.
    std::error_code ec;
    return std::filesystem::is_regular_file(name, ec) ? sampleFileSize(name) : -1;
}

// Fills one table row at a time: begin aims entry_ and length_ at the row, readFile and store
// write through them, and finish judges the result.
class LegacySampleKind : public SampleKind {
  public:
    LegacySampleKind(const SampleRule& rule, SampleEntry* table, int32_t* file_length,
                     InputFiles& inputs, Diagnostics& diag)
        : SampleKind(diag, rule.status, rule.wrong, PARAM_COUNT), rule_(rule), table_(table),
          file_length_(file_length), inputs_(inputs) {}

    void begin(int no, const SourcePlace&) override {
        // The classifier admits only numbers of the table; anything else
        // lands in a row nobody reads rather than past the table.
        const bool in_table = no >= 0 && no < DPCM_MAX;
        entry_ = in_table ? &table_[no] : &spare_;
        length_ = in_table && file_length_ != nullptr ? &file_length_[no] : &spare_length_;
        *entry_ = SampleEntry{};
        // The flag goes up before the parameters are read, so fail and finish need only clear it
        // to drop the sample; the other fields may then stay as they are.
        entry_->flag = 1;
        *length_ = 0;
        param_ = PARAM_FILE;
    }

    // A definition that has not got past its rate is lacking. The size may be left out, and then
    // the file's length from readFile stands.
    ErrorNo end() override { return param_ <= PARAM_RATE ? rule_.lacking : NO_ERROR; }

    void fail() override { entry_->flag = 0; }

    // What is placed must fit: for XPCM the larger of the file and the size
    // given, as a bank holds the whole file; for DPCM the size given.
    void finish(const SourcePlace& reached) override {
        // An XPCM file of 9000 bytes with a given size of 100 counts as 9000 and is refused, being
        // over 8191. A DPCM file of 9000 bytes with a given size of 2000 counts as 2000 and is
        // accepted.
        const int32_t placed =
            rule_.whole_file_placed ? std::max(entry_->size, *length_) : entry_->size;
        if (placed > rule_.longest) {
            diag.reportError(rule_.too_long, reached);
            entry_->flag = 0;
        }
    }

  private:
    ErrorNo readFile(Scanner& scan) override {
        entry_->fname = cutFileName(scan, true);
        const std::string path = inputPath(inputs_.folder, entry_->fname);
        addInput(inputs_, path.c_str());
        const int32_t size = regularFileSize(path.c_str());
        if (size < 0) {
            return rule_.not_found;
        }
        // The file's length serves as the size until store replaces it with one from the
        // definition. *length_ keeps the real length, which finish and placeXPCM still need
        // afterwards.
        entry_->size = size;
        *length_ = size;
        return NO_ERROR;
    }

    // Any parameter other than the rate is taken as the size. A refused value leaves the row's
    // field untouched.
    bool store(int32_t value) override {
        if (param_ == PARAM_RATE) {
            if (value < 0 || value > DPCM_RATE_MAX) {
                return false;
            }
            entry_->freq = value;
            return true;
        }
        if (value < 1 || value > GIVEN_SIZE_MAX) {
            return false;
        }
        entry_->size = value;
        return true;
    }

    SampleRule rule_;
    SampleEntry* table_;
    int32_t* file_length_;
    InputFiles& inputs_;
    SampleEntry spare_;
    int32_t spare_length_ = 0;
    // Both pointers start on the spares, so they are valid before the first begin. As they can
    // point into this object, a copy of it would still write to the spares of the original.
    SampleEntry* entry_ = &spare_;
    int32_t* length_ = &spare_length_;
};

bool isOwner(const SampleEntry& entry) {
    return entry.flag != 0 && entry.index == -1;
}

// Falls back to the row itself for -1 or an index outside the table: row 5 with index 2 gives 2,
// row 2 with index -1 gives 2.
int ownerNumber(const SampleEntry* tbl, int entry) {
    const int index = tbl[entry].index;
    return index >= 0 && index < DPCM_MAX ? index : entry;
}

// The bytes of one bank of the image, sixteen to a line.
void writeImageBytes(Writer& out, const SampleImage& data, int from, int to) {
    for (int j = from; j < to; ++j) {
        const size_t at = static_cast<size_t>(j);
        // The image may be shorter than the range asked for; the rest is padded with DPCM_FILL
        // instead of being read past the end.
        const unsigned byte = at < data.size() ? data[at] : DPCM_FILL;
        // The position in the image picks the column, so the range must start and stop on a line
        // boundary. Otherwise the text would begin without its "db" or end on a comma.
        if (j % DPCM_BYTES_PER_LINE == 0) {
            out.format("\tdb\t$%02x,", byte);
        } else if (j % DPCM_BYTES_PER_LINE == DPCM_BYTES_PER_LINE - 1) {
            out.format("$%02x\n", byte);
        } else {
            out.format("$%02x,", byte);
        }
    }
}

void writeImageBank(Writer& out, const SampleImage& data, int bank, int from, int to) {
    out.format("\t.bank\t%1d\n", bank);
    // With banks of 8 KB, bank 2 lands at $c000 and bank 3 at $e000.
    out.format("\t.org\t$%04x\n", 0x8000 + bank * BANK_SIZE);
    writeImageBytes(out, data, from, to);
}

// Walks the XPCM owners through their banks; `place` sees each owner's
// number and whether it opens a new bank.
template <typename Place>
void placeXPCM(const SampleEntry* tbl, const XpcmFiles& files, int max, int& cur_bank,
               Place place) {
    // Owners are placed in table order and a bank once left is not filled up later. Lengths 5000,
    // 3000 and 1000 put the first two together (8000), while the third would make 9000 and opens a
    // new bank with fill back at 0.
    int fill = 0;
    for (int i = 0; i < max; ++i) {
        if (!isOwner(tbl[i])) {
            continue;
        }
        const int length = std::max(tbl[i].size, files.length[i]);
        const bool new_bank = fill + length > XPCM_SAMPLE_MAX;
        if (new_bank) {
            ++cur_bank;
            fill = 0;
        }
        place(i, new_bank);
        fill += length;
    }
    // Leaves cur_bank on the first bank after the samples. This happens even when no owner was
    // found, which is why both callers ask ownsXpcmFile first.
    ++cur_bank;
}

} // namespace

void parseLegacySamples(const DefinitionIndex& index, SampleEntry* dpcm_tbl, InputFiles& inputs,
                        Diagnostics& diag) {
    // Without an array for file lengths they go to the spare; the DPCM image depends on the size
    // alone.
    LegacySampleKind kind(dpcm_rule, dpcm_tbl, nullptr, inputs, diag);
    walkDefinitions(index, kind);
}

void parseXpcmSamples(const DefinitionIndex& index, SampleEntry* xpcm_tbl, XpcmFiles& files,
                      InputFiles& inputs, Diagnostics& diag) {
    LegacySampleKind kind(xpcm_rule, xpcm_tbl, files.length, inputs, diag);
    walkDefinitions(index, kind);
}

void shareXpcmFiles(SampleEntry* tbl) {
    shareSampleFiles(tbl);
}

void alignLegacySamples(SampleEntry* tbl) {
    int offset = 0;
    for (int i = 0; i < DPCM_MAX; ++i) {
        SampleEntry& entry = tbl[i];
        if (entry.flag == 0) {
            continue;
        }
        entry.size = roundUp(entry.size, DPCM_SIZE_STEP);
        // Only owners take up room. A size of 100 becomes 112, and the next owner starts 128 bytes
        // further on; a row that shares a file gets no address here and is resolved through
        // ownerNumber when written.
        if (entry.index == -1) {
            entry.start_adr = offset;
            offset += roundUp(entry.size, DPCM_ALIGN);
        }
    }
}

int legacySampleImageSize(const SampleEntry* tbl) {
    int total = 0;
    for (int i = 0; i < DPCM_MAX; ++i) {
        if (isOwner(tbl[i])) {
            // Gives the same total before and after alignLegacySamples, because rounding to 16
            // first does not change the multiple of 64: 100 and 112 both give 128.
            total += roundUp(tbl[i].size, DPCM_ALIGN);
        }
    }
    return total;
}

bool ownsXpcmFile(const SampleEntry* tbl) {
    return std::any_of(tbl, tbl + DPCM_MAX, isOwner);
}

void writeLegacySamples(Writer& out, const SampleEntry* tbl, const char* str, int max,
                        const SampleImage& dpcm_data, int dpcm_size) {
    max = std::min(max, DPCM_MAX);
    out.format("%s:\n", str);
    if (max != 0) {
        for (int i = 0; i < max; ++i) {
            // An undefined number still gets its four bytes, as a row's position in the table is
            // its number.
            if (tbl[i].flag == 0) {
                out.put("\tdb\t$00,$00,$00,$00\n");
                continue;
            }
            // A sample of 4096 bytes plays 4081 of them: the length byte stops at $ff.
            const unsigned length =
                std::min(static_cast<unsigned>(tbl[i].size / DPCM_SIZE_STEP), LENGTH_BYTE_MAX);
            // The start is written in units of DPCM_ALIGN: at 64 bytes a unit, 128 becomes $02 and
            // 16320, the last start in a 16 KB image, becomes $ff.
            out.format(
                "\tdb\t$%02x,$%02x,$%02x,$%02x\n", static_cast<unsigned>(tbl[i].freq) & 0xff, 0u,
                static_cast<unsigned>(tbl[ownerNumber(tbl, i)].start_adr / DPCM_ALIGN) & 0xff,
                length);
        }
        if (dpcm_size != 0) {
            // Bank 3 continues at image position BANK_SIZE and takes all that is left, so the
            // caller has to keep dpcm_size within two banks.
            writeImageBank(out, dpcm_data, 2, 0, std::min(dpcm_size, BANK_SIZE));
            if (dpcm_size > BANK_SIZE) {
                writeImageBank(out, dpcm_data, 3, BANK_SIZE, dpcm_size);
            }
        }
    }
    out.put("\n\n");
}

void writeXpcmSamples(Writer& out, const SampleEntry* tbl, const XpcmFiles& files, const char* str,
                      int max, int& cur_bank) {
    max = std::min(max, DPCM_MAX);
    out.format("%s:\n", str);
    if (max != 0) {
        for (int i = 0; i < max; ++i) {
            if (tbl[i].flag == 0) {
                out.put("\tdw\t$0000,$0000\n\tdb\t$00,$00,$00,$00\n");
                continue;
            }
            const int o = ownerNumber(tbl, i);
            // The label comes from the owner but the size from the row itself, so definitions
            // sharing one file can differ in length.
            out.format("\tdw\t_xpcm%03d,$%04x\n", o, static_cast<unsigned>(tbl[i].size));
            out.format("\tdb\tbank(_xpcm%03d),$00,$00,$00\n", o);
        }
        // Every label a row names is defined, whatever the files hold.
        if (ownsXpcmFile(tbl)) {
            auto bankLines = [&out](int bank) {
                out.format("\t.bank\tDATA_BANK+%1d\n", bank);
                out.format("\t.org\t$%04x\n\n", XPCM_ORIGIN);
            };
            out.put('\n');
            // The first bank is opened here because placeXPCM reports a new bank only when a
            // sample no longer fits.
            bankLines(cur_bank);
            placeXPCM(tbl, files, max, cur_bank, [&](int i, bool new_bank) {
                if (new_bank) {
                    // cur_bank is captured by reference and already advanced when this runs, so
                    // the directive carries the new bank's number.
                    bankLines(cur_bank);
                }
                out.format("_xpcm%03d:\n", i);
                out.format("\t.incbin \"%s\"\n", tbl[i].fname != nullptr ? tbl[i].fname : "");
            });
        }
    }
    out.put("\n\n");
}

void skipXpcmBanks(const SampleEntry* tbl, const XpcmFiles& files, int max, int& cur_bank) {
    max = std::min(max, DPCM_MAX);
    if (max != 0 && ownsXpcmFile(tbl)) {
        placeXPCM(tbl, files, max, cur_bank, [](int, bool) {});
    }
}

} // namespace velmoc
