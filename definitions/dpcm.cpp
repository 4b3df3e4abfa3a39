/*
 * Turns "@DPCM" definitions into a sample table and a packed image of the sample files. The steps
 * share one SampleEntry table and depend on their order: parseSamples fills and measures the
 * entries, shareSampleFiles picks one owner per file, packSamples pads lengths and places the
 * owners, and loadSamples copies their bytes into the image. The writers come last, as they need
 * the addresses, the pages and the bank switching flag set by packing. An index of -1 marks an
 * entry that owns its data.
 */
#include "definitions/dpcm.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

#include "definitions/walk.h"
#include "source/classifier.h"
#include "source/strings.h"

namespace velmoc {

namespace {

constexpr int DPCM_FIRST_BANK = 2; // the first page lies in banks 2 and 3

// The parameters of a definition, in the order they are written.
enum DpcmParam {
    // Continues the numbering of SampleKind, where 0 is the file name and 1 the rate.
    PARAM_SIZE = 2,
    PARAM_DELTA = 3,
    PARAM_MODE = 4,
    PARAM_COUNT = 5,
};

// Wider than what can be played: a given size from 4082 to 16383 passes here and is refused in
// DpcmKind::finish.
constexpr int DPCM_GIVEN_SIZE_MAX = 16383;
constexpr int DPCM_DELTA_MAX = 127;
constexpr int DPCM_DELTA_KEEP = 255; // leaves the channel's delta counter alone
constexpr int DPCM_MODE_MAX = 2;
constexpr int DPCM_MODE_SHIFT = 6;

// The length byte plays 16n + 1 bytes, so every other length grows to the
// next such value.
int padSampleLength(int size) {
    if (size < 0) {
        size = 0;
    }
    // 17 stays 17, 18 becomes 33, and 0 becomes 1, the shortest length there is.
    return (size + 14) / 16 * 16 + 1;
}

// One step is enough, because shareSampleFiles points every reference straight at the final owner.
const SampleEntry& ownerOf(const SampleEntry* tbl, int entry) {
    const int index = tbl[entry].index;
    return index >= 0 && index < DPCM_MAX ? tbl[index] : tbl[entry];
}

// Keeps a null name away from %s and from the path building.
const char* nameOf(const SampleEntry& entry) {
    return entry.fname != nullptr ? entry.fname : "";
}

// Compares the names as written in the score, so two spellings of one path count as two files.
bool sameFile(const SampleEntry& a, const SampleEntry& b) {
    return a.fname != nullptr && b.fname != nullptr && std::strcmp(a.fname, b.fname) == 0;
}

// A sample never crosses a page, and a full page is left for the next one.
bool needsNewPage(int adr, int size) {
    // At address 16320 a sample of 49 bytes still fits, while one of 65 would cross. The second
    // test catches an address that alignment has moved exactly onto a page boundary: nothing would
    // cross there, yet the page number must go up.
    return (adr % DPCM_PAGE_SIZE) + size > DPCM_PAGE_SIZE ||
           (adr != 0 && adr % DPCM_PAGE_SIZE == 0);
}

void loadSample(const SampleEntry& entry, SampleImage& dpcm_data, const std::string& folder) {
    const size_t start = static_cast<size_t>(entry.start_adr);
    if (entry.start_adr < 0 || entry.size <= 0 || start >= dpcm_data.size()) {
        return;
    }
    const std::string path = inputPath(folder, nameOf(entry));
    if (!isReadableFile(path.c_str())) {
        return;
    }
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        return;
    }
    const size_t room = dpcm_data.size() - start;
    // The entry's size is already padded, so it may exceed the file: a 4000-byte file has size
    // 4001, and its last byte keeps the fill value.
    const size_t want = std::min(static_cast<size_t>(entry.size), room);
    // A file that shrank, or is no longer readable, leaves the fill bytes.
    (void)std::fread(dpcm_data.data() + start, 1, want, fp);
    std::fclose(fp);
}

// nes_bank alternates between 2 and 3 while bank_ofs counts the pages finished. The first page
// uses these bank numbers directly; later pages go to extra banks but keep the origin of bank 2 or
// 3, where they are to appear.
void writeBankLine(Writer& out, Banks& banks, int& nes_bank, int& bank_ofs) {
    if (bank_ofs == 0) {
        out.format("\t.bank\t%1d\n", nes_bank);
        putBankOrigin(banks, out, nes_bank);
    } else {
        // Page 1 gives offsets 0 and 1 from DPCM_EXTRA_BANK_START, page 2 gives 2 and 3.
        // writeSampleTable computes the same bank for a page, so the two must change together.
        out.format("\t.bank\tDPCM_EXTRA_BANK_START + %d*2 + %d - 2\n", bank_ofs - 1, nes_bank);
        banks.dpcm_extra_bank_num++;
        out.format("\t.org\t$%04x\n", nes_bank * BANK_SIZE + 0x8000);
    }
    nes_bank++;
    if (nes_bank == DPCM_FIRST_BANK + 2) {
        nes_bank = DPCM_FIRST_BANK;
        bank_ofs++;
    }
}

void writeSampleByte(Writer& out, int j, unsigned byte) {
    const int column = j % DPCM_BYTES_PER_LINE;
    if (column == 0) {
        out.format("\tdb\t$%02x", byte);
    } else if (column == DPCM_BYTES_PER_LINE - 1) {
        out.format(",$%02x\n", byte);
    } else {
        out.format(",$%02x", byte);
    }
}

} // namespace

const char* cutFileName(Scanner& scan, bool blanks_after_quote) {
    const bool quoted = scan.skip('"');
    if (quoted && blanks_after_quote) {
        scan.skipBlanks();
    }
    const size_t name = scan.position();
    while (!scan.atEnd() && (quoted ? scan.peek() != '"' : !isBlank(scan.peek()))) {
        scan.advance();
    }
    return scan.cut(name);
}

int32_t sampleFileSize(const char* name) {
    if (!isReadableFile(name)) {
        return -1;
    }
    std::FILE* fp = std::fopen(name, "rb");
    if (fp == nullptr) {
        return -1;
    }
    // Stays -1 when seeking fails, so that case and a failing ftell share the test below.
    long size = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0) {
        size = std::ftell(fp);
    }
    std::fclose(fp);
    if (size < 0) {
        return -1;
    }
    // Clamped because a plain cast could wrap a huge length into a small one that looks valid.
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

namespace {

class DpcmKind : public SampleKind {
  public:
    DpcmKind(SampleEntry* table, InputFiles& inputs, Diagnostics& diag)
        : SampleKind(diag, STATUS_DPCM, ERR_DPCM_WRONG, PARAM_COUNT), table_(table),
          inputs_(inputs) {}

    void begin(int no, const SourcePlace& first) override {
        // The classifier admits only numbers of the table; anything else
        // lands in a row nobody reads rather than past the table.
        entry_ = no >= 0 && no < DPCM_MAX ? &table_[no] : &spare_;
        if (entry_->flag != 0) {
            diag.reportWarning(WARN_DEFINITION_NUMBER_USED, first);
        }
        // Every parameter is reset after the warning has read the old flag, so a redefinition that
        // omits optional values inherits none from before.
        entry_->flag = 1;
        entry_->index = -1;
        entry_->fname = nullptr;
        entry_->freq = 0;
        entry_->size = 0;
        entry_->delta_init = 0;
        param_ = PARAM_FILE;
    }

    // param_ is the parameter due next, so a value up to PARAM_RATE means the rate was not read.
    // File name and rate are required; size, delta and mode may be left out.
    ErrorNo end() override { return param_ <= PARAM_RATE ? ERR_DPCM_LACKING : NO_ERROR; }

    void fail() override { entry_->flag = 0; }

    void finish(const SourcePlace& reached) override {
        // 4081 is the limit because (4081 - 1) / 16 = 255 is the largest length byte. Another
        // length off the 16n + 1 grid only draws a warning, as packSamples pads it later: 100
        // becomes 113.
        if (entry_->size > DPCM_SAMPLE_MAX) {
            diag.reportError(ERR_DPCM_FILE_SIZE_OVER, reached);
            entry_->flag = 0;
        } else if (entry_->size % 16 != 1) {
            diag.reportWarning(WARN_DPCM_SIZE_MOD16, reached);
        }
    }

  private:
    ErrorNo readFile(Scanner& scan) override {
        entry_->fname = cutFileName(scan, false);
        const std::string path = inputPath(inputs_.folder, entry_->fname);
        const int32_t size = sampleFileSize(path.c_str());
        if (size < 0) {
            return ERR_DPCM_FILE_NOT_FOUND;
        }
        addInput(inputs_, path.c_str());
        entry_->size = size;
        return NO_ERROR;
    }

    bool store(int32_t value) override {
        switch (param_) {
        case PARAM_RATE:
            if (value < 0 || value > DPCM_RATE_MAX) {
                return false;
            }
            entry_->freq = value;
            return true;
        case PARAM_SIZE:
            if (value < 0 || value > DPCM_GIVEN_SIZE_MAX) {
                return false;
            }
            // A size of 0 keeps the length measured from the file, which allows later parameters
            // to be given without a size.
            if (value != 0) {
                entry_->size = value;
            }
            return true;
        case PARAM_DELTA:
            if ((value < 0 || value > DPCM_DELTA_MAX) && value != DPCM_DELTA_KEEP) {
                return false;
            }
            entry_->delta_init = value;
            return true;
        default:
            if (value < 0 || value > DPCM_MODE_MAX) {
                return false;
            }
            // The mode is merged into the rate, which must be stored already, since PARAM_RATE
            // assigns the whole field. Rate 15 with mode 1 gives 15 + 64 = $4f.
            entry_->freq |= value << DPCM_MODE_SHIFT;
            return true;
        }
    }

    SampleEntry* table_;
    InputFiles& inputs_;
    SampleEntry spare_;
    SampleEntry* entry_ = &spare_;
};

} // namespace

// The first value is taken as the file name and the following ones as numbers; with a param_count_
// of 5, a sixth value is an error.
ErrorNo SampleKind::value(Scanner& scan) {
    if (param_ == PARAM_FILE) {
        ++param_;
        return readFile(scan);
    }
    if (param_ >= param_count_) {
        return error;
    }
    const Number number = scan.readNumber();
    if (number.used == 0 || !store(number.value)) {
        return error;
    }
    // Advanced only after store(), which reads param_ to know which parameter it is given.
    ++param_;
    return NO_ERROR;
}

void clearSamples(SampleEntry* tbl) {
    for (int i = 0; i < DPCM_MAX; i++) {
        tbl[i] = SampleEntry{};
    }
}

void parseSamples(const DefinitionIndex& index, SampleEntry* dpcm_tbl, InputFiles& inputs,
                  Diagnostics& diag) {
    DpcmKind kind(dpcm_tbl, inputs, diag);
    walkDefinitions(index, kind);
}

int sampleRowsUsed(const SampleEntry* tbl) {
    int ret = 0;
    for (int i = 0; i < DPCM_MAX; i++) {
        if (tbl[i].flag != 0) {
            ret = i + 1;
        }
    }
    return ret;
}

// Among the definitions of one file the lowest-numbered of the greatest
// length owns the data; a later, longer owner takes over every reference.
void shareSampleFiles(SampleEntry* tbl) {
    for (int i = 0; i < DPCM_MAX; i++) {
        if (tbl[i].flag == 0 || tbl[i].index != -1) {
            continue;
        }
        // With one file at lengths 2000, 1000 and 3000 in entries 1, 4 and 7, entry 1 first takes
        // 4, then 7 takes both. With equal lengths the lower number comes first and turns the
        // other into a reference, which the outer loop then skips.
        for (int j = 0; j < DPCM_MAX; j++) {
            if (j != i && tbl[j].flag != 0 && sameFile(tbl[i], tbl[j]) &&
                tbl[i].size >= tbl[j].size) {
                tbl[j].index = i;
            }
        }
    }
}

int packSamples(SampleEntry* tbl, Banks& banks) {
    int adr = 0;
    int bank = 0;
    int size = 0;
    for (int i = 0; i < DPCM_MAX; i++) {
        SampleEntry& entry = tbl[i];
        if (entry.flag == 0) {
            continue;
        }
        if (entry.size % 16 != 1) {
            // References are padded too, before they are skipped below, because the table writes
            // each entry's own length.
            entry.size = padSampleLength(entry.size);
        }
        if (entry.index != -1) {
            continue;
        }
        // Four samples of 4081 bytes land at 0, 4096, 8192 and 12288. The next address is 16384,
        // so a fifth opens page 1 and the image becomes 20465 bytes long.
        if (needsNewPage(adr, entry.size)) {
            adr = roundUp(adr, DPCM_PAGE_SIZE);
            bank++;
            banks.samples_switch_banks = true;
        }
        entry.start_adr = adr;
        entry.bank_ofs = bank;
        adr += entry.size;
        // Taken before aligning, so the image ends with the last sample's last byte and not with
        // padding.
        size = adr;
        adr = roundUp(adr, DPCM_ALIGN);
    }
    return size;
}

void loadSamples(const SampleEntry* tbl, SampleImage& dpcm_data, int dpcm_size,
                 const std::string& folder) {
    // Filling first gives the gaps between aligned samples a definite value; the max keeps a
    // negative size from turning into a huge unsigned one.
    dpcm_data.assign(static_cast<size_t>(std::max(dpcm_size, 0)), DPCM_FILL);
    for (int i = 0; i < DPCM_MAX; i++) {
        // References have no address of their own, so loading one could overwrite another sample.
        if (tbl[i].flag != 0 && tbl[i].index == -1) {
            loadSample(tbl[i], dpcm_data, folder);
        }
    }
}

void writeSampleTable(Writer& out, const SampleEntry* tbl, const char* str, int max,
                      const Banks& banks) {
    max = std::min(max, DPCM_MAX);
    out.format("%s:\n", str);
    for (int i = 0; i < max; i++) {
        if (tbl[i].flag == 0) {
            out.put("\tdb\t$00,$00,$00,$00\t;unused\n");
            continue;
        }
        const SampleEntry& o = ownerOf(tbl, i);
        // Address and name come from the owner; rate, delta and length are the entry's own, so a
        // shorter definition plays the beginning of the shared data. An owner at 4096 with 4081
        // bytes gives $40 and $ff. The mask drops the page: 16384 / 64 = 256 becomes $00.
        out.format("\tdb\t$%02x,$%02x,$%02x,$%02x\t;%s\n",
                   static_cast<unsigned>(tbl[i].freq) & 0xFF,
                   static_cast<unsigned>(tbl[i].delta_init) & 0xFF,
                   static_cast<unsigned>(o.start_adr / DPCM_ALIGN) & 0xFF,
                   static_cast<unsigned>((tbl[i].size - 1) / 16) & 0xFF, nameOf(o));
    }
    // Written only when packing went past the first page, with one byte per entry in the same
    // order as the table above.
    if (banks.samples_switch_banks) {
        out.format("%s_bank:\n", str);
        for (int i = 0; i < max; i++) {
            if (tbl[i].flag == 0) {
                out.put("\tdb\t0\t;unused\n");
                continue;
            }
            const SampleEntry& o = ownerOf(tbl, i);
            if (o.bank_ofs == 0) {
                out.format("\tdb\t2*2\t;%s\n", nameOf(o));
            } else {
                out.format("\tdb\t(DPCM_EXTRA_BANK_START + %d*2)*2\t;%s\n", o.bank_ofs - 1,
                           nameOf(o));
            }
        }
    }
    out.put("\n");
}

void writeSampleBytes(Writer& out, const SampleImage& dpcm_data, int dpcm_size, Banks& banks) {
    out.put(";DPCM samples\n");
    int nes_bank = DPCM_FIRST_BANK;
    int bank_ofs = 0;
    for (int j = 0; j < dpcm_size; j++) {
        if (j % BANK_SIZE == 0) {
            writeBankLine(out, banks, nes_bank, bank_ofs);
        }
        const size_t at = static_cast<size_t>(j);
        writeSampleByte(out, j, at < dpcm_data.size() ? dpcm_data[at] : DPCM_FILL);
    }
    // Ends the last data line, which is still open: a packed size is one more than a multiple of
    // 16, so that line holds a single byte.
    out.put("\n");
    // What follows (the wavetables, an included song data file, or a song
    // data file assembled next) belongs in bank 0, where song data starts,
    // not in the last sample bank.
    if (dpcm_size > 0) {
        out.put("\t.bank\t0\n");
    }
}

// This compiler reads no XPCM definitions, so the table stays empty.
void writeEmptyXpcmTable(Writer& out, const SampleEntry*, const char* str, int) {
    out.format("%s:\n", str);
    out.put("\n\n");
}

} // namespace velmoc
