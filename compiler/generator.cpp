#include "compiler/generator.h"

namespace velmoc {

void developeData(std::FILE*, int, CmdList&, LINE*) {}

} // namespace velmoc
