/*
 * Reads numbered tone definitions into tables of fixed-size rows and writes those rows out as
 * assembler data. A parser builds one DefinitionKind object around its table and hands it to
 * walkDefinitions, which drives it through begin, value, end, fail and finish. Entry 0 of a row is
 * both its value count and the mark that it is defined, so clearing it drops a bad definition, and
 * the row counting and the tone output test it. The writers rely on the counts and ranges settled
 * by the parsers, so they belong after parsing.
 */
#include "definitions/chip_tone.h"

#include "definitions/sequence.h"
#include "definitions/walk.h"
#include "source/classifier.h"
#include "source/strings.h"

namespace velmoc {

namespace {

constexpr int FM_TONE_VALUES = 64;
constexpr int VRC7_TONE_VALUES = 8;
constexpr int WTB_TONE_VALUES = 32;
constexpr int EFFECT_WAVE_VALUES = 32;
constexpr int HARD_EFFECT_VALUES = 4;
constexpr int N106_SAMPLES_MAX = 32;
// A coarse bound used while reading, when the wave's length is still unknown; N106ToneKind::finish
// applies the tighter limit of n106_position_limit.
constexpr int N106_POSITION_MAX = 32;
constexpr int N106_SAMPLE_MAX = 15;

// How many waves of each length code fit into the 128 samples of wave memory;
// a wave's position must stay below the limit of its length.
constexpr int32_t n106_position_limit[8] = {4, 4, 5, 6, 8, 10, 16, 32};

// Accepted range of each "@MH" value in order.
struct Range {
    int32_t low;
    int32_t high;
};
constexpr Range hard_effect_range[HARD_EFFECT_VALUES] = {{0, 255}, {0, 4095}, {0, 255}, {0, 7}};

// Converting to unsigned before masking gives negative values a defined low byte, so -1 becomes
// $ff.
unsigned byteOf(int32_t v) {
    return static_cast<unsigned>(v) & 0xFFu;
}

// Has to run before the count is cleared, since the count is the only trace of an earlier
// definition. One that failed left a count of 0 and draws no warning.
void warnIfDefined(Diagnostics& diag, const int32_t* row, const SourcePlace& first) {
    if (row[0] != 0) {
        diag.reportWarning(WARN_DEFINITION_NUMBER_USED, first);
    }
}

// A tone that is a plain list of values in one range.
struct ListRule {
    int status;
    ErrorNo error;
    // The table seen as one flat run of integers: row n starts at rows + n * stride, which lets
    // one rule serve tables of different row sizes.
    int32_t* rows;
    int stride;
    Range range;
    int capacity;     // values a definition may hold
    ErrorNo overflow; // error for one value more than that
    int required;     // values "}" demands, 0 for no check
    bool warn;        // warn about a number defined twice
};

// The count in row_[0] grows with each accepted value, so it doubles as the write position and no
// separate index is kept.
class ListKind : public DefinitionKind {
  public:
    ListKind(const ListRule& rule, Diagnostics& diag)
        : DefinitionKind(diag, rule.status, rule.error, Reporting::CURRENT_LINE), rule_(rule) {}

    // Nothing here checks `no`, so it must be a valid row of the table.
    void begin(int no, const SourcePlace& first) override {
        row_ = rule_.rows + no * rule_.stride;
        if (rule_.warn) {
            warnIfDefined(diag, row_, first);
        }
        // Clearing the count makes a second definition replace the first instead of adding to it;
        // old values beyond the new count stay in the row but are not counted.
        row_[0] = 0;
    }

    ErrorNo value(Scanner& scan) override {
        const Number v = scan.readNumber();
        if (v.used == 0 || v.value < rule_.range.low || v.value > rule_.range.high) {
            return error;
        }
        // Checked after the range, so a surplus value that is also out of range gives the general
        // error, not the overflow one.
        if (row_[0] >= rule_.capacity) {
            return rule_.overflow;
        }
        // The count is raised first and then used as the index: the first value makes it 1 and
        // lands in entry 1. A full 64-value tone ends at entry 64 of a 66-entry row.
        row_[++row_[0]] = v.value;
        return NO_ERROR;
    }

    ErrorNo end() override {
        // Where `required` equals `capacity`, value() has already refused any surplus, so only a
        // short list can fail here.
        if (rule_.required != 0 && row_[0] != rule_.required) {
            return ERR_PARAMETER_LACKING;
        }
        return NO_ERROR;
    }

    void fail() override { row_[0] = 0; }

  protected:
    ListRule rule_;
    int32_t* row_ = nullptr;
};

// A short wavetable is only refused while the run has no error yet.
class WTBToneKind : public ListKind {
  public:
    // `required` is 0 so that end() accepts any length and the check is left to finish(), which
    // can consult the error flag.
    WTBToneKind(ToneRow* table, Diagnostics& diag)
        : ListKind({STATUS_WTB_TONE,
                    ERR_WAVE_TABLE_WRONG,
                    table[0],
                    TONE_ROW_SIZE,
                    {0, 31},
                    WTB_TONE_VALUES,
                    ERR_WAVE_TABLE_ABNORMAL,
                    0,
                    false},
                   diag) {}

    void finish(const SourcePlace& reached) override {
        // Once an error has been reported, a row of any length keeps its count and passes
        // silently.
        if (row_[0] != WTB_TONE_VALUES && !diag.error_reported) {
            diag.reportError(ERR_WAVE_TABLE_ABNORMAL, reached);
            row_[0] = 0;
        }
    }
};

// Needs a kind of its own because each of the four values has its own range. i_ is the entry to
// fill next and stays one above the count in row_[0].
class HardEffectKind : public DefinitionKind {
  public:
    HardEffectKind(HardEffectRow* table, Diagnostics& diag)
        : DefinitionKind(diag, STATUS_HARD_EFFECT, ERR_LFO_WRONG, Reporting::FIRST_LINE),
          table_(table) {}

    void begin(int no, const SourcePlace& first) override {
        row_ = table_[no];
        warnIfDefined(diag, row_, first);
        row_[0] = 0;
        // One object serves successive definitions, so the position must go back to the first
        // value each time.
        i_ = 1;
    }

    ErrorNo value(Scanner& scan) override {
        const Number v = scan.readNumber();
        // The position test must come before the range lookup below, as a fifth value would index
        // past hard_effect_range.
        if (v.used == 0 || i_ > HARD_EFFECT_VALUES) {
            return error;
        }
        const Range& range = hard_effect_range[i_ - 1];
        if (v.value < range.low || v.value > range.high) {
            return error;
        }
        row_[i_++] = v.value;
        ++row_[0];
        return NO_ERROR;
    }

    ErrorNo end() override {
        return row_[0] != HARD_EFFECT_VALUES ? ERR_PARAMETER_LACKING : NO_ERROR;
    }

    void fail() override { row_[0] = 0; }

  private:
    HardEffectRow* table_;
    int32_t* row_ = nullptr;
    int i_ = 1;
};

// Samples of a namco106 wave, or -1 when the row's count gives no valid length.
int n106Samples(int32_t count) {
    // The count includes the wave position, so 17 entries mean 16 samples. A count of 18 gives 17
    // samples, no multiple of 4, and an undefined row gives -1; both return -1.
    const int32_t s = count - 1;
    if (s < 4 || s > N106_SAMPLES_MAX || s % 4 != 0) {
        return -1;
    }
    return s;
}

// Takes only a length that n106Samples accepted, since the result indexes n106_position_limit: 32
// samples give 0, 16 give 4 and 4 give 7.
int n106LengthCode(int samples) {
    return 8 - samples / 4;
}

class N106ToneKind : public DefinitionKind {
  public:
    N106ToneKind(ToneRow* table, Diagnostics& diag, bool warn_redefined)
        : DefinitionKind(diag, STATUS_N106_TONE, ERR_N106_TONE_WRONG, Reporting::CURRENT_LINE),
          table_(table), warn_redefined_(warn_redefined) {}

    void begin(int no, const SourcePlace& first) override {
        row_ = table_[no];
        if (warn_redefined_) {
            warnIfDefined(diag, row_, first);
        }
        row_[0] = 0;
    }

    // The first value is the wave position, every later one a sample.
    ErrorNo value(Scanner& scan) override {
        const Number v = scan.readNumber();
        const int32_t high = row_[0] == 0 ? N106_POSITION_MAX : N106_SAMPLE_MAX;
        if (v.used == 0 || v.value < 0 || v.value > high) {
            return error;
        }
        // A count of 33 is the position plus 32 samples, so the next value is one too many.
        if (row_[0] > N106_SAMPLES_MAX) {
            return ERR_N106_TONE_ABNORMAL;
        }
        row_[++row_[0]] = v.value;
        return NO_ERROR;
    }

    ErrorNo end() override { return NO_ERROR; }

    void fail() override { row_[0] = 0; }

    // Checked whatever the outcome, so a failed wave is reported once more.
    void finish(const SourcePlace& reached) override {
        // The count is settled first because the length code below is only meaningful for a valid
        // sample count.
        const int s = n106Samples(row_[0]);
        if (s < 0) {
            diag.reportError(ERR_N106_TONE_ABNORMAL, reached);
            row_[0] = 0;
            return;
        }
        // For example, 16 samples give code 4 and limit 8, so positions 0 to 7 pass.
        if (row_[1] >= n106_position_limit[n106LengthCode(s)]) {
            diag.reportError(ERR_N106_TONE_WRONG, reached);
            row_[0] = 0;
        }
    }

  private:
    ToneRow* table_;
    bool warn_redefined_;
    int32_t* row_ = nullptr;
};

// Undefined rows below the highest defined one are included: with rows 0 and 5 defined the result
// is 6, so a table written up to it still keeps row n at place n.
template <typename Row> int highestDefined(const Row* ptr, int max) {
    int ret = 0;
    for (int r = 0; r < max; ++r) {
        if (ptr[r][0] != 0) {
            ret = r + 1;
        }
    }
    return ret;
}

// Eight values to a line; a row's last line stays open when it is not full.
void writeValues(Writer& out, const int32_t* row) {
    int x = 0;
    for (int i = 1; i <= row[0]; ++i) {
        putTableByte(out, x, byteOf(row[i]));
    }
}

// The address table comes first, with one word per row so that the tone number can index it, then
// the data of the defined rows under the labels it refers to.
void writeToneData(Writer& out, const ToneRow* tbl, const char* str, int max) {
    out.format("%s_data_table:\n", str);
    for (int r = 0; r < max; ++r) {
        if (tbl[r][0] != 0) {
            out.format("\tdw\t%s_%03d\n", str, r);
        } else {
            out.put("\tdw\t0\n");
        }
    }
    for (int r = 0; r < max; ++r) {
        if (tbl[r][0] != 0) {
            // The leading newline ends the previous row's last line, which writeValues may have
            // left open.
            out.format("\n%s_%03d:\n", str, r);
            writeValues(out, tbl[r]);
        }
    }
}

} // namespace

void parseFdsTones(const DefinitionIndex& index, ToneRow* fm_tone_tbl, Diagnostics& diag,
                   const DefinitionDialect& dialect) {
    // The dialect decides whether a tone must have exactly 64 values; with the check off, any
    // count up to 64 is accepted.
    ListKind kind({STATUS_FM_TONE,
                   ERR_FM_TONE_WRONG,
                   fm_tone_tbl[0],
                   TONE_ROW_SIZE,
                   {0, 63},
                   FM_TONE_VALUES,
                   ERR_FM_TONE_ABNORMAL,
                   dialect.counts_checked ? FM_TONE_VALUES : 0,
                   dialect.warn_redefined},
                  diag);
    walkDefinitions(index, kind);
}

void parseVrc7Tones(const DefinitionIndex& index, ToneRow* vrc7_tone_tbl, Diagnostics& diag) {
    ListKind kind({STATUS_VRC7_TONE,
                   ERR_FM_TONE_WRONG,
                   vrc7_tone_tbl[0],
                   TONE_ROW_SIZE,
                   {0, 255},
                   VRC7_TONE_VALUES,
                   ERR_FM_TONE_ABNORMAL,
                   VRC7_TONE_VALUES,
                   true},
                  diag);
    walkDefinitions(index, kind);
}

void parseFdsEffectWaves(const DefinitionIndex& index, EffectWaveRow* effect_wave_tbl,
                         Diagnostics& diag) {
    ListKind kind({STATUS_EFFECT_WAVE,
                   ERR_EFFECT_WAVE_WRONG,
                   effect_wave_tbl[0],
                   EFFECT_WAVE_ROW_SIZE,
                   {0, 7},
                   EFFECT_WAVE_VALUES,
                   ERR_EFFECT_WAVE_WRONG,
                   EFFECT_WAVE_VALUES,
                   true},
                  diag);
    walkDefinitions(index, kind);
}

void parseWavetableTones(const DefinitionIndex& index, ToneRow* wtb_tone_tbl, Diagnostics& diag) {
    WTBToneKind kind(wtb_tone_tbl, diag);
    walkDefinitions(index, kind);
}

void parseFdsHardEffects(const DefinitionIndex& index, HardEffectRow* hard_effect_tbl,
                         Diagnostics& diag) {
    HardEffectKind kind(hard_effect_tbl, diag);
    walkDefinitions(index, kind);
}

void parseN106Tones(const DefinitionIndex& index, ToneRow* n106_tone_tbl, Diagnostics& diag,
                    const DefinitionDialect& dialect) {
    N106ToneKind kind(n106_tone_tbl, diag, dialect.warn_redefined);
    walkDefinitions(index, kind);
}

int toneRowsUsed(const ToneRow* ptr, int max) {
    return highestDefined(ptr, max);
}
int hardEffectRowsUsed(const HardEffectRow* ptr, int max) {
    return highestDefined(ptr, max);
}
int effectWaveRowsUsed(const EffectWaveRow* ptr, int max) {
    return highestDefined(ptr, max);
}

// The hardware effect label follows the last data line directly.
void writeFdsTones(Writer& out, const ToneRow* tbl, const char* str, int max) {
    writeToneData(out, tbl, str, max);
}

void writeVrc7Tones(Writer& out, const ToneRow* tbl, const char* str, int max) {
    writeToneData(out, tbl, str, max);
    out.put("\n\n");
}

void writeWavetableTones(Writer& out, const ToneRow* tbl, const char* str, int max) {
    writeToneData(out, tbl, str, max);
    out.put("\n\n");
}

// Each row is the first value followed by pairs of FDS register (low byte of
// $4084 to $4088) and value, closed by $ff; undefined rows are written from
// whatever they hold.
void writeFdsHardEffects(Writer& out, const HardEffectRow* tbl, const char* str, int max) {
    // Every row takes 16 bytes. Values 10, 1000, 32 and 5 give $0a,$84,$a0,$85,$00,$87,$80,$88 and
    // then $05,$86,$e8,$87,$03,$ff,$00,$00, so the pair for $88 straddles the two lines.
    out.format("%s_effect_select:\n", str);
    for (int r = 0; r < max; ++r) {
        const int32_t* row = tbl[r];
        out.format("\tdb\t$%02x,$84,$%02x,$85,$00,$87,$80,$88\n", byteOf(row[1]),
                   byteOf(row[3] | 0x80));
        // The 12-bit second value is split, its low byte going to $86 and its top four bits to
        // $87. This later write to $87 also clears the bit 7 set on the line before, under which
        // the FDS accepts writes to $4088.
        out.format("\tdb\t$%02x,$86,$%02x,$87,$%02x,$ff,$00,$00\n", byteOf(row[4]), byteOf(row[2]),
                   byteOf((row[2] >> 8) & 0x0F));
    }
}

// Wave n lies 32 bytes times n after the label, so undefined rows are zeros.
void writeFdsEffectWaves(Writer& out, const EffectWaveRow* tbl, const char* str, int max) {
    out.format("%s_4088_data:\n", str);
    for (int r = 0; r < max; ++r) {
        if (tbl[r][0] != 0) {
            // The parser demands exactly 32 values, so a defined row fills four whole lines and
            // keeps the 32-byte spacing.
            writeValues(out, tbl[r]);
            continue;
        }
        for (int k = 0; k < EFFECT_WAVE_VALUES / 8; ++k) {
            out.put("\tdb\t$00,$00,$00,$00,$00,$00,$00,$00\n");
        }
    }
    out.put("\n\n");
}

// Writes the channel count, then two tables indexed by wave number (length code with start sample,
// and data address), then the packed samples.
void writeN106Tones(Writer& out, const ToneRow* tbl, const char* str, int max, int channels) {
    out.format("%s_channel:\n", str);
    out.format("\tdb\t%d\n", channels);
    out.format("%s_wave_init:\n", str);
    for (int r = 0; r < max; ++r) {
        const int s = n106Samples(tbl[r][0]);
        if (s < 0) {
            out.put("\tdb\t$00,$00\n");
        } else {
            // The start is counted in samples: position 7 with 16 samples gives $04,$70. The
            // position limit keeps the product below 128, so it fits the byte.
            out.format("\tdb\t$%02x,$%02x\n", byteOf(n106LengthCode(s)),
                       byteOf(wrapMul(tbl[r][1], s)));
        }
    }
    out.format("%s_wave_table:\n", str);
    for (int r = 0; r < max; ++r) {
        if (tbl[r][0] != 0) {
            out.format("\tdw\t%s_wave_%03d\n", str, r);
        } else {
            out.put("\tdw\t0\n");
        }
    }
    for (int r = 0; r < max; ++r) {
        const int32_t* row = tbl[r];
        if (row[0] == 0) {
            continue;
        }
        // Two samples to a byte, the earlier one in the low nibble.
        out.format("%s_wave_%03d:\n", str, r);
        out.put("\tdb\t");
        // The sample count is a multiple of 4, so the division leaves no odd sample: 17 entries
        // give 8 bytes.
        const int bytes = (row[0] - 1) / 2;
        for (int k = 0; k < bytes; ++k) {
            // Samples start at entry 2, after the count and the position. A pair 3, 12 becomes 3 +
            // 192 = $c3.
            const unsigned b = byteOf(row[2 + 2 * k] + 16 * row[3 + 2 * k]);
            out.format(k + 1 < bytes ? "$%02x," : "$%02x\n", b);
        }
    }
    out.put("\n\n");
}

} // namespace velmoc
