// What the legacy program shows around its compilation: one version text,
// its own complaint about a switch, and its pipeline.
#include "app/command_line.h"
#include "app/version.h"
#include "pipeline/legacy_run.h"

namespace velmoc::legacy {

namespace {

const char* const banner[] = {legacy_versionstr, nullptr};

} // namespace

const Program program = {banner, TEXT_WRONG_SWITCH, legacy::compileScore};

} // namespace velmoc::legacy
