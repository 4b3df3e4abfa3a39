// The release texts printed at the top of every run of each program.
#pragma once

namespace velmoc {

extern const char* const versionstr;
extern const char* const patchstr;
extern const char* const hogereleasestr;
// The legacy program's one version text.
extern const char* const legacy_versionstr;

} // namespace velmoc
