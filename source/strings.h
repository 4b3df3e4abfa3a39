// Text helpers every parser of the score uses: what a blank is, the marker of
// an omitted value, and arithmetic that wraps as 32-bit integers do. Reading
// the text itself is the scanner's (source/scanner.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace velmoc {

// Marker of a parameter that was not written in the score.
constexpr int32_t PARAM_OMITTED = INT32_MIN;

// Blanks are the space and the horizontal tab, nothing else.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// `text` without the blanks it starts with.
inline std::string_view withoutLeadingBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Adds, subtracts and multiplies as 32-bit two's-complement integers would,
// without undefined behaviour.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t wrapNeg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// Standard string-to-integer reading (leading white space, sign, decimal
// digits), wrapping to 32 bits instead of overflowing.
int32_t atoiWrap(const char* text);

} // namespace velmoc
