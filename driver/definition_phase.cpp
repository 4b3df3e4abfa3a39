#include "driver/definition_phase.h"

namespace velmoc {

int definitionPhase(LINE*) { return 0; }

} // namespace velmoc
