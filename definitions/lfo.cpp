#include "definitions/lfo.h"

#include "definitions/walk.h"
#include "source/classifier.h"
#include "source/diagnostics.h"
#include "source/strings.h"

namespace velmoc {

int32_t pitch_mod_tbl[LFO_ROWS][LFO_ROW_SIZE];

namespace {

constexpr int LFO_VALUES_MIN = 3;

class PitchModKind : public DefinitionKind {
  public:
    PitchModKind() : DefinitionKind(STATUS_LFO, ERR_LFO_WRONG, Reporting::FIRST_LINE) {}

    void begin(int no, const WalkPlace& first) override {
        row_ = pitch_mod_tbl[no];
        if (row_[0] != 0) {
            dispWarning(WARN_DEFINITION_NUMBER_USED, first.filename, first.line);
        }
        row_[0] = 0;
        i_ = 1;
    }

    int value(char*& ptr) override {
        int cnt = 0;
        const int32_t v = Asc2Int(ptr, &cnt);
        if (cnt == 0 || i_ >= LFO_ROW_SIZE || v < 0 || v > 255) {
            return error;
        }
        row_[i_++] = v;
        ++row_[0];
        ptr += cnt;
        return WALK_OK;
    }

    int end() override { return row_[0] < LFO_VALUES_MIN ? ERR_PARAMETER_LACKING : WALK_OK; }

    void fail() override { row_[0] = 0; }

  private:
    int32_t* row_ = nullptr;
    int i_ = 1;
};

unsigned byteOf(int32_t v) {
    return static_cast<unsigned>(v) & 0xFFu;
}

} // namespace

void getPitchMod(LINE* lptr) {
    PitchModKind kind;
    walkDefinitions(lptr, kind);
}

int getMaxLFO(const int32_t (*ptr)[LFO_ROW_SIZE], int max) {
    int ret = 0;
    for (int r = 0; r < max; ++r) {
        if (ptr[r][0] != 0) {
            ret = r + 1;
        }
    }
    return ret;
}

void writeLFO(std::FILE* fp, const int32_t (*tbl)[LFO_ROW_SIZE], int max) {
    std::fprintf(fp, "lfo_data:\n");
    if (max == 0) {
        return;
    }
    for (int r = 0; r < max; ++r) {
        if (tbl[r][0] != 0) {
            std::fprintf(fp, "\tdb\t$%02x,$%02x,$%02x,$%02x\n", byteOf(tbl[r][1]),
                         byteOf(tbl[r][2]), byteOf(tbl[r][3]), byteOf(tbl[r][4]));
        } else {
            std::fprintf(fp, "\tdb\t$00,$00,$00,$00\n");
        }
    }
    std::fprintf(fp, "\n");
}

} // namespace velmoc
