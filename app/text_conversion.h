// Converting text between encodings through iconv, byte by byte past what
// does not convert, so that a stray byte never loses the rest of a text.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace velmoc {

// `text` converted by `converter` (reset first); a byte it cannot convert
// is passed on as it is and the conversion goes on after it.
std::string convertPassingStrayBytes(iconv_t converter, std::string_view text);

} // namespace velmoc
