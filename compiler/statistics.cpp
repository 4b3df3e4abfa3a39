#include "compiler/statistics.h"

namespace velmoc {

LEN track_count[TRACK_MAX][2] = {};

void display_counts_sub(int, char) {}

} // namespace velmoc
