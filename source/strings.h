// Text helpers every parser of the score uses: blank and comment skipping and
// reading signed numbers in decimal, hexadecimal and binary.
#pragma once

#include <cstdint>

namespace velmoc {

// Marker of a parameter that was not written in the score.
constexpr int32_t PARAM_OMITTED = INT32_MIN;

// Blanks are the space and the horizontal tab, nothing else.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Skips blanks, then a "/" or ";" comment running to the end of the line.
char* skipSpace(char* ptr);
// Skips blanks only, so that comment characters survive.
char* skipSpaceOld(char* ptr);

// Reads one number ("-" sign, "$" or "x" hexadecimal, "%" binary, else
// decimal). `cnt` receives the bytes used, sign and prefix included; the value
// wraps as a 32-bit two's-complement integer.
int32_t Asc2Int(const char* ptr, int* cnt);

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
