// The cursor of one line of a score: the text a parser reads (a track line's
// commands, a definition's values, a directive's argument), where in it the
// parser is, and the place in the score a report about it names. A scanner
// never reads past its line's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/diagnostics.h"
#include "source/strings.h"

namespace velmoc {

// A number read by Scanner::readNumber().
struct Number {
    int32_t value; // wrapped as a 32-bit two's-complement integer
    int used;      // the bytes read, sign and prefix included; 0 when none was written
};

class Scanner {
  public:
    // Reads the first `size` bytes of `text`, a line of the run's own text,
    // which cut() writes into; its first byte stands at `start`.
    Scanner(char* text, size_t size, SourcePlace start)
        : text_(text, size), file_(start.file), line_(start.line), first_column_(start.column) {}
    // Reads `text` up to the NUL that ends it.
    Scanner(char* text, SourcePlace start) : Scanner(text, std::strlen(text), start) {}

    bool atEnd() const { return pos_ == text_.size(); }
    // The byte at the cursor; NUL at the end, as at the end of a line.
    char peek() const { return peek(0); }
    // The byte `ahead` bytes after the cursor; NUL past the end.
    char peek(size_t ahead) const {
        return ahead < text_.size() - pos_ ? text_[pos_ + ahead] : '\0';
    }
    // Moves `count` bytes on, but never past the end.
    void advance(size_t count = 1) {
        pos_ += count < text_.size() - pos_ ? count : text_.size() - pos_;
    }
    // Moves past `c` when it stands at the cursor; whether it did.
    bool skip(char c) {
        if (atEnd() || text_[pos_] != c) {
            return false;
        }
        ++pos_;
        return true;
    }
    // Passes blanks only, so that comment characters stay to be read.
    void skipBlanks() {
        while (!atEnd() && isBlank(text_[pos_])) {
            ++pos_;
        }
    }
    // Passes blanks, then a "/" or ";" comment, which runs to the line's end.
    void skipBlanksAndComment() {
        skipBlanks();
        if (peek() == '/' || peek() == ';') {
            pos_ = text_.size();
        }
    }
    // Reads one number: a "-" sign, then "$" or "x" and hexadecimal digits,
    // "%" and binary digits, or decimal digits. A sign or prefix without
    // digits still counts as a number of value 0.
    Number readNumber();

    // The bytes before the cursor.
    size_t position() const { return pos_; }
    // The text from the cursor to the end.
    std::string_view rest() const { return text_.substr(pos_); }
    // The place of the byte at the cursor.
    SourcePlace place() const { return {file_, line_, first_column_ + static_cast<int>(pos_)}; }

    // Ends the text from `from` (at or before the cursor) to the cursor with
    // a NUL written over the byte at the cursor, which is passed, and returns
    // it as a C string borrowed from the line. At the end of a text that runs
    // to its line's end, the line's own NUL ends it.
    const char* cut(size_t from);

  private:
    std::string_view text_;
    size_t pos_ = 0;
    const char* file_;
    int line_;
    int first_column_; // of the text's first byte
};

// The column of `at` in its line of `text`, a table's text cut into lines
// (each ended by a NUL): the bytes from the line's start to `at`, counted
// from 1. Without a text (a table made by hand), `at` counts as column 1.
int columnIn(const char* text, const char* at);

} // namespace velmoc
