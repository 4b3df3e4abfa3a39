// The fuzz target of velmoc (the input's framing is described in harness.h).
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velmoc::fuzz::runInput(velmoc::fuzz::velmocTarget(), data, size);
    return 0;
}
