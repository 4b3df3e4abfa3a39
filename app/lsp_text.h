// The texts of the language server: an editor's lines as the protocol
// counts them, positions in UTF-16 units, file URIs, and the 8-bit encoding
// the compiler reads (Shift_JIS where a character has one).
#pragma once

#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmoc::lsp {

// One line of a text: its bytes from `begin` to `end`, without its line end.
struct LineSpan {
    size_t begin;
    size_t end;
};

// The lines of `text` as the protocol counts them: each ended by LF, CR LF
// or a lone CR; a text always has one line more than it has line ends.
std::vector<LineSpan> lineSpans(std::string_view text);

// The code point at `at` of a UTF-8 text, and `at` moved past it; a byte that
// starts no valid sequence is read alone as INVALID_CODE_POINT.
constexpr uint32_t INVALID_CODE_POINT = 0xFFFFFFFFu;
uint32_t nextCodePoint(std::string_view text, size_t& at);

// UTF-16 units of a UTF-8 text (a byte of no valid sequence counts as one).
int utf16Units(std::string_view utf8);
// The byte of a UTF-8 line at `units` UTF-16 units from its start; past the
// line's end its end, inside a character that character's first byte.
size_t byteAtUnits(std::string_view line, long long units);
// The UTF-16 units before byte `byte` of a UTF-8 line (a byte inside a
// character counts from that character's start).
int unitsAtByte(std::string_view line, size_t byte);

bool isUtf8(std::string_view text);

// The path a "file:" URI names (percent escapes decoded), or empty for any
// other URI.
std::string pathOfUri(std::string_view uri);

// The conversions between an editor's UTF-8 text and the compiler's 8-bit
// text. A character that Shift_JIS has becomes its one or two bytes; one that
// it lacks keeps its UTF-8 bytes, as a score saved in UTF-8 would hold them.
class ShiftJis {
  public:
    ShiftJis();
    ~ShiftJis();
    ShiftJis(const ShiftJis&) = delete;
    ShiftJis& operator=(const ShiftJis&) = delete;

    std::string encode(std::string_view utf8);
    // The UTF-16 units of `utf8_line` before byte column `column` (counted
    // from 1) of the line's encoding; a column past its end gives the line's
    // length.
    int unitsAtColumn(std::string_view utf8_line, int column);
    // A text of the compiler for the editor: kept when it is UTF-8, else read
    // as Shift_JIS (a byte of neither passed on, for the JSON writer to
    // replace).
    std::string toUtf8(std::string_view text);

  private:
    // The bytes of one character that is not ASCII, given as its UTF-8.
    std::string encoded(std::string_view utf8);

    iconv_t to_sjis_;
    iconv_t from_sjis_;
};

} // namespace velmoc::lsp
