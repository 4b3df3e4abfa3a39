// The project's output: a buffered writer over a stream or a string, that
// remembers whether everything written reached its target, and an output
// file whose closing tells whether it was written whole.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace velmoc {

class Writer {
  public:
    // Writes to a stream the caller keeps open.
    explicit Writer(std::FILE* fp)
        : fp_(fp), buf_(new char[BUFFER_SIZE]), pos_(buf_.get()), end_(buf_.get() + BUFFER_SIZE) {}
    // Appends to a string, at once and without limit.
    explicit Writer(std::string& text) : text_(&text) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { flush(); }

    void put(char c) {
        if (text_ != nullptr) {
            text_->push_back(c);
            return;
        }
        if (pos_ == end_) {
            flush();
        }
        *pos_++ = c;
    }
    void put(std::string_view s) {
        if (text_ != nullptr) {
            text_->append(s);
            return;
        }
        if (s.size() > static_cast<size_t>(end_ - pos_)) {
            putLong(s);
            return;
        }
        std::memcpy(pos_, s.data(), s.size());
        pos_ += s.size();
    }
    // At least `n` bytes of room (n at most BUFFER_SIZE) for a piece that the
    // caller writes in place and ends with took(); null for a text writer,
    // which takes its pieces through put().
    char* room(size_t n) {
        if (text_ != nullptr) {
            return nullptr;
        }
        if (static_cast<size_t>(end_ - pos_) < n) {
            flush();
        }
        return pos_;
    }
    void took(char* end) { pos_ = end; }
    // `n` in decimal, as "%d" and "%ld" write it, or padded with zeros to
    // `width` characters as "%0<width>d" writes it.
    void putDecimal(long n, int width = 0) {
        // The numbers of labels: four digits, written in place.
        if (width == 4 && n >= 0 && n < 10000) {
            if (char* p = room(4)) {
                const auto m = static_cast<unsigned>(n);
                p[0] = static_cast<char>('0' + m / 1000);
                p[1] = static_cast<char>('0' + m / 100 % 10);
                p[2] = static_cast<char>('0' + m / 10 % 10);
                p[3] = static_cast<char>('0' + m % 10);
                took(p + 4);
                return;
            }
        }
        putNumber(n, width, '0');
    }
    // `n` in decimal right-aligned in `width` characters, as "%<width>d" writes it.
    void putPadded(long n, int width);
    // A printf-style text, for the rare lines.
    void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Hands what is buffered to the stream; false once any write has failed.
    bool flush();
    bool ok() const { return !failed_; }

  private:
    friend class OutputFile;
    // Large enough that an output of tens of megabytes takes few writes.
    static constexpr size_t BUFFER_SIZE = 1 << 20;
    // A text that does not fit what is left of the buffer.
    void putLong(std::string_view s);
    void putNumber(long n, int width, char fill);
    std::FILE* fp_ = nullptr;
    std::string* text_ = nullptr;
    // Bytes go straight into a buffer of their own, handed to the stream in
    // few large writes; a text writer has none.
    std::unique_ptr<char[]> buf_;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    bool failed_ = false;
};

// A file created for writing, bytes as they are on every platform. A regular
// file of that name is written over in place and cut to its new length when
// closed: emptying it first would cost about as much as writing it.
class OutputFile {
  public:
    explicit OutputFile(const std::string& name)
        : name_(name), fp_(open(name, in_place_)), out_(fp_) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { close(); }

    bool isOpen() const { return fp_ != nullptr; }
    Writer& out() { return out_; }
    // True when every byte was written and the file closed without error.
    bool close();

  private:
    static std::FILE* open(const std::string& name, bool& in_place);
    std::string name_;
    bool in_place_ = false;
    std::FILE* fp_;
    Writer out_;
    bool closed_ok_ = true;
};

} // namespace velmoc
