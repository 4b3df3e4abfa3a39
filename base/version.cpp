/*
 * Holds the banner texts as constant strings, each ending in its own newline, so whoever prints
 * one adds none.
 */
#include "base/version.h"

namespace velmoc {

const char* const versionstr = "velmoc version 1.0.0\n";
const char* const patchstr =
    "patches FDS enable patch([OK]), 4-46, 4-356, 5-17, 5-95, 5-313, 5-658\n";
const char* const hogereleasestr =
    "ostrel VRC6/MMC5/FME7 enable version release 7a (compiled at Jan 16 2006)\n";

const char* const legacy_versionstr = "velmoc-legacy version 1.0.0\n";

} // namespace velmoc
