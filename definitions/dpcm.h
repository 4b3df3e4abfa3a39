// Delta-modulation samples: the "@DPCM" definitions, the sharing of one file
// by several definitions, the packing of every sample into one image of 16 KB
// pages, and the writers of the sample table and the sample bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/file.h"
#include "base/writer.h"
#include "definitions/walk.h"
#include "format/bank.h"
#include "source/reader.h"
#include "source/scanner.h"

namespace velmoc {

constexpr int DPCM_MAX = 64;            // definition numbers 0 to 63
constexpr int DPCM_SAMPLE_MAX = 4081;   // longest sample the length byte can express
constexpr int DPCM_PAGE_SIZE = 0x4000;  // one window of the sample channel
constexpr int DPCM_ALIGN = 64;          // a sample's address byte counts in steps of 64 bytes
constexpr int DPCM_RATE_MAX = 15;       // the highest of the channel's sixteen rates
constexpr int DPCM_BYTES_PER_LINE = 16; // sample bytes on one "db" line

// `value` raised to the next multiple of `step`.
inline int roundUp(int value, int step) {
    return (value + step - 1) / step * step;
}
constexpr unsigned char DPCM_FILL = 0xAA;

// One sample definition.
struct SampleEntry {
    int32_t flag = 0;            // 1 defined; 0 undefined or failed
    int32_t index = -1;          // -1 owns its data, else the owner's number
    const char* fname = nullptr; // borrowed: cut out of the score text
    int32_t freq = 0;            // rate index in bits 0-3, mode in bits 6-7
    int32_t start_adr = 0;       // offset in the image (owners only)
    int32_t size = 0;            // length in bytes, padded to 16n + 1
    int32_t delta_init = 0;      // initial delta value, 0-127 or 255
    int32_t bank_ofs = 0;        // 16 KB page of the image (owners only)
};

// The packed sample image.
using SampleImage = std::vector<unsigned char>;

// Cuts the file name at the cursor out of the line, which the byte after the
// name becomes the NUL of, and passes it with that byte: a quoted name runs
// to the closing quote (past the blanks after the opening one when
// `blanks_after_quote`), any other to the next blank. A name that ran to the
// line's end leaves the scanner at the end.
const char* cutFileName(Scanner& scan, bool blanks_after_quote);
// The length of a sample file, or -1 when it cannot serve as one (missing,
// unreadable, a folder or a pipe). A length beyond any int stays beyond every
// limit.
int32_t sampleFileSize(const char* name);

// A sample definition of either program: a file name, then numbers that the
// kind stores one by one, at most `param_count` values in all.
class SampleKind : public DefinitionKind {
  public:
    SampleKind(Diagnostics& diag, int status, ErrorNo error, int param_count)
        : DefinitionKind(diag, status, error, Reporting::FIRST_LINE), param_count_(param_count) {}

    ErrorNo value(Scanner& scan) override;

  protected:
    static constexpr int PARAM_FILE = 0;
    static constexpr int PARAM_RATE = 1;
    // Takes the file name at the cursor; NO_ERROR or an error.
    virtual ErrorNo readFile(Scanner& scan) = 0;
    // Stores parameter `param_`; false for a value out of its range.
    virtual bool store(int32_t value) = 0;

    int param_ = PARAM_FILE; // the parameter read next

  private:
    const int param_count_;
};

// Every entry undefined and owning its data, as before parsing. Tables of
// samples hold DPCM_MAX entries.
void clearSamples(SampleEntry* tbl);

// Reads the "@DPCM" definitions into `dpcm_tbl`; every sample file measured
// is recorded in `inputs`.
void parseSamples(const DefinitionIndex& index, SampleEntry* dpcm_tbl, InputFiles& inputs,
                  Diagnostics& diag);
// Highest defined entry + 1; 0 when none.
int sampleRowsUsed(const SampleEntry* tbl);
void shareSampleFiles(SampleEntry* tbl);
// Pads every length, places every owner and returns the image size; sets
// `samples_switch_banks` when the samples need more than one page.
int packSamples(SampleEntry* tbl, Banks& banks);
// Makes `dpcm_data` `dpcm_size` bytes of DPCM_FILL and loads each owner's file.
void loadSamples(const SampleEntry* tbl, SampleImage& dpcm_data, int dpcm_size,
                 const std::string& folder = std::string());
void writeSampleTable(Writer& out, const SampleEntry* tbl, const char* str, int max,
                      const Banks& banks);
// The first `dpcm_size` bytes of the image, each bank with its bank line.
void writeSampleBytes(Writer& out, const SampleImage& dpcm_data, int dpcm_size, Banks& banks);
void writeEmptyXpcmTable(Writer& out, const SampleEntry* tbl, const char* str, int max);

} // namespace velmoc
