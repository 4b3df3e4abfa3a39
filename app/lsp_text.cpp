/*
 * Converts between the ways an editor, the program and Shift_JIS count places in text: UTF-16
 * units, UTF-8 bytes and Shift_JIS byte columns. The free functions and the class share one
 * decoder, nextCodePoint, which moves past a malformed byte singly, so that every loop over it
 * ends and all of them agree on where characters begin. The ShiftJis object holds two iconv
 * descriptors, and works on without conversion when one could not be opened. File URIs are turned
 * into paths here too.
 */
#include "app/lsp_text.h"

#include "app/text_conversion.h"

namespace velmoc::lsp {

// Ends exclude the line break, and "\r\n" counts as one break. The last span is added even when
// empty, so "a\n" gives {0,1} and {2,2}, and an empty text still has one line.
std::vector<LineSpan> lineSpans(std::string_view text) {
    std::vector<LineSpan> lines;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back({begin, i});
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            begin = i + 1;
        }
    }
    lines.push_back({begin, text.size()});
    return lines;
}

// Needs `at` below text.size(). On success `at` moves past the whole character; on a malformed one
// it moves a single byte, so decoding resumes at the very next byte.
uint32_t nextCodePoint(std::string_view text, size_t& at) {
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) {
        ++at;
        return first;
    }
    int more = 0;
    uint32_t cp = 0;
    uint32_t least = 0;
    if ((first & 0xE0) == 0xC0) {
        more = 1;
        cp = first & 0x1F;
        least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        more = 2;
        cp = first & 0x0F;
        least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        more = 3;
        cp = first & 0x07;
        least = 0x10000;
    } else {
        ++at;
        return INVALID_CODE_POINT;
    }
    // The last continuation byte is at `at + more`, so a sequence cut off by the end of the text
    // is refused before it is read.
    if (at + static_cast<size_t>(more) >= text.size()) {
        ++at;
        return INVALID_CODE_POINT;
    }
    for (int k = 1; k <= more; ++k) {
        const unsigned char b = byte(at + static_cast<size_t>(k));
        if ((b & 0xC0) != 0x80) {
            ++at;
            return INVALID_CODE_POINT;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    // Refuses overlong forms, surrogates and values beyond Unicode: C0 80 decodes to 0, below the
    // least 0x80 of two bytes.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++at;
        return INVALID_CODE_POINT;
    }
    at += static_cast<size_t>(more) + 1;
    return cp;
}

namespace {

// Characters from 0x10000 take a surrogate pair in UTF-16; a malformed byte counts as one unit.
int unitsOf(uint32_t cp) {
    return cp != INVALID_CODE_POINT && cp >= 0x10000 ? 2 : 1;
}

} // namespace

int utf16Units(std::string_view utf8) {
    int units = 0;
    for (size_t at = 0; at < utf8.size();) {
        units += unitsOf(nextCodePoint(utf8, at));
    }
    return units;
}

size_t byteAtUnits(std::string_view line, long long units) {
    long long seen = 0;
    size_t at = 0;
    while (at < line.size()) {
        size_t next = at;
        const int n = unitsOf(nextCodePoint(line, next));
        // A position inside a surrogate pair falls back to the character's start: in "a😀b", 2
        // units give byte 1 and 3 give byte 5. Units past the end give the line's size.
        if (seen + n > units) {
            return at;
        }
        seen += n;
        at = next;
    }
    return line.size();
}

int unitsAtByte(std::string_view line, size_t byte) {
    int units = 0;
    for (size_t at = 0; at < line.size();) {
        size_t next = at;
        const int n = unitsOf(nextCodePoint(line, next));
        // A byte inside a character counts only the characters before it, so the result never
        // splits one.
        if (next > byte) {
            break;
        }
        units += n;
        at = next;
    }
    return units;
}

bool isUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        if (nextCodePoint(text, at) == INVALID_CODE_POINT) {
            return false;
        }
    }
    return true;
}

std::string pathOfUri(std::string_view uri) {
    constexpr std::string_view SCHEME = "file://";
    if (uri.substr(0, SCHEME.size()) != SCHEME) {
        return "";
    }
    std::string_view rest = uri.substr(SCHEME.size());
    // "file://localhost/x" names the same file as "file:///x".
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return "";
    }
    rest = rest.substr(slash);
    // Query and fragment are cut before decoding, so an escaped "%3F" or "%23" stays part of the
    // path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // "%20" becomes 2 * 16 + 0 = 32, a space. A "%" without two hex digits after it is kept as
        // it stands.
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 &&
            hex(rest[i + 2]) >= 0) {
            path += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

ShiftJis::ShiftJis()
    : to_sjis_(iconv_open("SHIFT_JIS", "UTF-8")), from_sjis_(iconv_open("UTF-8", "SHIFT_JIS")) {}

ShiftJis::~ShiftJis() {
    if (to_sjis_ != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(to_sjis_);
    }
    if (from_sjis_ != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(from_sjis_);
    }
}

// Expects a single character, which fits the small buffer. If it cannot be converted, its UTF-8
// bytes are returned unchanged.
std::string ShiftJis::encoded(std::string_view utf8) {
    std::string bytes(utf8);
    if (to_sjis_ != reinterpret_cast<iconv_t>(-1)) {
        std::string in(utf8);
        char out[8];
        char* from = in.data();
        size_t from_left = in.size();
        char* to = out;
        size_t to_left = sizeof out;
        // Puts the descriptor back in its initial state, so an earlier failed conversion cannot
        // affect this one.
        iconv(to_sjis_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(to_sjis_, &from, &from_left, &to, &to_left) != static_cast<size_t>(-1) &&
            from_left == 0) {
            bytes.assign(out, sizeof out - to_left);
        }
    }
    return bytes;
}

std::string ShiftJis::encode(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        if (static_cast<unsigned char>(utf8[at]) < 0x80) {
            out += utf8[at++];
            continue;
        }
        const size_t start = at;
        const uint32_t cp = nextCodePoint(utf8, at);
        if (cp == INVALID_CODE_POINT) {
            out += utf8[start];
            continue;
        }
        out += encoded(utf8.substr(start, at - start));
    }
    return out;
}

// `column` counts bytes of the encoded line from 1. In "あb", where "あ" takes two bytes, column 3
// gives 1 unit, while column 2, inside "あ", gives 0.
int ShiftJis::unitsAtColumn(std::string_view utf8_line, int column) {
    const size_t wanted = column > 0 ? static_cast<size_t>(column - 1) : 0;
    size_t bytes = 0; // of the encoding so far
    int units = 0;
    for (size_t at = 0; at < utf8_line.size();) {
        const size_t start = at;
        const uint32_t cp = nextCodePoint(utf8_line, at);
        // Sizes must match what encode() writes: one byte for ASCII and for each malformed byte,
        // else the length of encoded().
        size_t size = 1;
        if (cp != INVALID_CODE_POINT && cp >= 0x80) {
            size = encoded(utf8_line.substr(start, at - start)).size();
        }
        if (bytes + size > wanted) {
            return units;
        }
        bytes += size;
        units += unitsOf(cp);
    }
    return units;
}

std::string ShiftJis::toUtf8(std::string_view text) {
    // Valid UTF-8, plain ASCII included, is returned as it is; only other text is read as
    // Shift_JIS.
    if (isUtf8(text) || from_sjis_ == reinterpret_cast<iconv_t>(-1)) {
        return std::string(text);
    }
    return convertPassingStrayBytes(from_sjis_, text);
}

} // namespace velmoc::lsp
