#include "compiler/analyzer.h"

namespace velmoc {

bool analyzeData(int, CmdList&, LINE*) { return true; }

} // namespace velmoc
