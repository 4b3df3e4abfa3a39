/*
 * Turns the digits at a line's cursor into numbers, cuts C strings out of the line in place, and
 * works out columns for reports. Reading and cutting move the same cursor, so the start of a piece
 * must be noted before them.
 */
#include "source/scanner.h"

#include <cctype>

namespace velmoc {

namespace {

int hexDigit(char c) {
    const int u = std::toupper(static_cast<unsigned char>(c));
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

} // namespace

Number Scanner::readNumber() {
    const size_t start = pos_;
    const bool minus = skip('-');
    uint32_t value = 0;
    if (skip('$') || skip('x')) {
        // The NUL that peek() gives at the end is no digit, so it ends the loop; $100000001 wraps
        // to 1.
        for (int d; (d = hexDigit(peek())) >= 0; ++pos_) {
            value = value * 16u + static_cast<uint32_t>(d);
        }
    } else if (skip('%')) {
        for (char c; (c = peek()) == '0' || c == '1'; ++pos_) {
            value = value * 2u + static_cast<uint32_t>(c - '0');
        }
    } else {
        for (char c; (c = peek()) >= '0' && c <= '9'; ++pos_) {
            value = value * 10u + static_cast<uint32_t>(c - '0');
        }
    }
    return {static_cast<int32_t>(minus ? 0u - value : value), static_cast<int>(pos_ - start)};
}

const char* Scanner::cut(size_t from) {
    // The constructor took the text as writable.
    char* text = const_cast<char*>(text_.data());
    if (!atEnd()) {
        text[pos_++] = '\0';
    }
    return text + from;
}

int columnIn(const char* text, const char* at) {
    if (text == nullptr) {
        return 1;
    }
    const char* start = at;
    // The NUL of the line before stops the walk: in "ab", NUL, "cd", the "d" is at column 2.
    while (start > text && start[-1] != '\0') {
        --start;
    }
    return static_cast<int>(at - start) + 1;
}

} // namespace velmoc
