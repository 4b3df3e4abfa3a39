/*
 * Reads a decimal integer up to the first non-digit; the sum is kept unsigned, so that 4294967297
 * wraps to 1 instead of overflowing.
 */
#include "source/strings.h"

#include <cctype>

namespace velmoc {

int32_t atoiWrap(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    bool minus = false;
    if (*text == '+' || *text == '-') {
        minus = *text == '-';
        ++text;
    }
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    }
    return static_cast<int32_t>(minus ? 0u - value : value);
}

} // namespace velmoc
