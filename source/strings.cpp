/*
 * Skips blanks and reads integers from NUL-terminated score text, stopping at the first byte that
 * does not fit. Numbers are gathered in unsigned 32-bit arithmetic, so one that is too long wraps
 * instead of overflowing: "4294967297" reads as 1.
 */
#include "source/strings.h"

#include <cctype>

namespace velmoc {

char* skipSpace(char* ptr) {
    while (isBlank(*ptr)) {
        ++ptr;
    }
    // A remark is skipped up to its line end or the NUL, which is left for the caller to see.
    if (*ptr == '/' || *ptr == ';') {
        while (*ptr != '\n' && *ptr != '\0') {
            ++ptr;
        }
    }
    return ptr;
}

char* skipSpaceOld(char* ptr) {
    while (isBlank(*ptr)) {
        ++ptr;
    }
    return ptr;
}

namespace {

int hexDigit(char c) {
    const int u = std::toupper(static_cast<unsigned char>(c));
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    // The NUL lands here too, which ends the digit loop in Asc2Int at the end of the text.
    return -1;
}

} // namespace

int32_t Asc2Int(const char* ptr, int* cnt) {
    const char* const start = ptr;
    uint32_t value = 0;
    bool minus = false;
    if (*ptr == '-') {
        minus = true;
        ++ptr;
    }
    if (*ptr == '$' || *ptr == 'x') {
        // The pre-increment steps over the prefix first: "-$1F" gives -31 with a count of 4.
        for (int d; (d = hexDigit(*++ptr)) >= 0;) {
            value = value * 16u + static_cast<uint32_t>(d);
        }
    } else if (*ptr == '%') {
        for (++ptr; *ptr == '0' || *ptr == '1'; ++ptr) {
            value = value * 2u + static_cast<uint32_t>(*ptr - '0');
        }
    } else {
        // Without any digit the value is 0 and the count covers at most the sign.
        for (; *ptr >= '0' && *ptr <= '9'; ++ptr) {
            value = value * 10u + static_cast<uint32_t>(*ptr - '0');
        }
    }
    *cnt = static_cast<int>(ptr - start);
    return static_cast<int32_t>(minus ? 0u - value : value);
}

// Unlike Asc2Int, takes leading white space and a '+', reads decimal only and gives no count.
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
