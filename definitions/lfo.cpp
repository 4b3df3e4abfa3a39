/*
 * Reads pitch modulation definitions into fixed rows and writes them as a byte table. Entry 0 of a
 * row ties the steps together: the parser counts accepted values in it, and lfoRowsUsed and
 * writeLfoTable take 0 as undefined.
 */
#include "definitions/lfo.h"

#include "definitions/walk.h"
#include "source/classifier.h"
#include "source/strings.h"

namespace velmoc {

namespace {

constexpr int LFO_VALUES_MIN = 3;

class PitchModKind : public DefinitionKind {
  public:
    PitchModKind(LfoRow* table, Diagnostics& diag, const DefinitionDialect& dialect)
        : DefinitionKind(diag, STATUS_LFO, ERR_LFO_WRONG, Reporting::FIRST_LINE), table_(table),
          dialect_(dialect) {}

    void begin(int no, const SourcePlace& first) override {
        row_ = table_[no];
        if (dialect_.warn_redefined && row_[0] != 0) {
            diag.reportWarning(WARN_DEFINITION_NUMBER_USED, first);
        }
        // Clearing the count is enough to make the row undefined; i_ restarts at 1 because entry 0
        // is the count.
        row_[0] = 0;
        i_ = 1;
    }

    ErrorNo value(Scanner& scan) override {
        const Number v = scan.readNumber();
        // After four values i_ is 5, equal to LFO_ROW_SIZE, so a fifth is refused before it could
        // be written past the row.
        if (v.used == 0 || i_ >= LFO_ROW_SIZE || v.value < 0 || v.value > 255) {
            return error;
        }
        row_[i_++] = v.value;
        ++row_[0];
        return NO_ERROR;
    }

    ErrorNo end() override {
        // When the dialect does not check counts, a definition without values passes too, but its
        // count of 0 leaves the row undefined.
        const int needed = dialect_.counts_checked ? LFO_VALUES_MIN : 0;
        return row_[0] < needed ? ERR_PARAMETER_LACKING : NO_ERROR;
    }

    void fail() override { row_[0] = 0; }

  private:
    LfoRow* table_;
    const DefinitionDialect& dialect_;
    int32_t* row_ = nullptr;
    int i_ = 1;
};

unsigned byteOf(int32_t v) {
    return static_cast<unsigned>(v) & 0xFFu;
}

} // namespace

void parseLfos(const DefinitionIndex& index, LfoRow* pitch_mod_tbl, Diagnostics& diag,
               const DefinitionDialect& dialect) {
    PitchModKind kind(pitch_mod_tbl, diag, dialect);
    walkDefinitions(index, kind);
}

int lfoRowsUsed(const int32_t (*ptr)[LFO_ROW_SIZE], int max) {
    int ret = 0;
    for (int r = 0; r < max; ++r) {
        if (ptr[r][0] != 0) {
            // Gaps are included: with only rows 0 and 3 defined the result is 4.
            ret = r + 1;
        }
    }
    return ret;
}

void writeLfoTable(Writer& out, const int32_t (*tbl)[LFO_ROW_SIZE], int max) {
    out.put(LFO_TABLE_NAME);
    out.put(":\n");
    if (max == 0) {
        return;
    }
    for (int r = 0; r < max; ++r) {
        if (tbl[r][0] != 0) {
            out.format("\tdb\t$%02x,$%02x,$%02x,$%02x\n", byteOf(tbl[r][1]), byteOf(tbl[r][2]),
                       byteOf(tbl[r][3]), byteOf(tbl[r][4]));
        } else {
            // Undefined rows are written as zeros so that later rows keep their position.
            out.put("\tdb\t$00,$00,$00,$00\n");
        }
    }
    out.put('\n');
}

} // namespace velmoc
