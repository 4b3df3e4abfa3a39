#include "definitions/legacy_chip_tone.h"

namespace velmoc {

namespace {

constexpr int VALUES_PER_LINE = 8;

// The last tone's data line is still open when its count is not a multiple
// of eight.
bool lastLineOpen(const ToneRow* tbl, int max) {
    for (int r = max - 1; r >= 0; --r) {
        if (tbl[r][0] != 0) {
            return tbl[r][0] % VALUES_PER_LINE != 0;
        }
    }
    return false;
}

} // namespace

void writeFdsTonesWithEmptyEffects(Writer& out, const ToneRow* tbl, const char* str, int max) {
    writeFdsTones(out, tbl, str, max);
    if (lastLineOpen(tbl, max)) {
        out.put('\n');
    }
    out.format("%s_effect_select:\n", str);
    out.format("%s_4088_data:\n", str);
    out.put("\n\n");
}

} // namespace velmoc
