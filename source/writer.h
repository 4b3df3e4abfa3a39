// The project's output: a buffered writer over a stream or a string, that
// remembers whether everything written reached its target, and an output
// file whose closing tells whether it was written whole.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace velmoc {

class Writer {
  public:
    // Writes to a stream the caller keeps open.
    explicit Writer(std::FILE* fp) : fp_(fp) {}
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
        buf_.push_back(c);
        if (buf_.size() >= BUFFER_SIZE) {
            flush();
        }
    }
    void put(std::string_view s) {
        if (text_ != nullptr) {
            text_->append(s);
            return;
        }
        buf_.append(s);
        if (buf_.size() >= BUFFER_SIZE) {
            flush();
        }
    }
    // "$hh": the low 8 bits of `b` in two lower-case hex digits, as "$%02x"
    // writes them; the hot path of every "db" line.
    void hexByte(unsigned b) {
        const char text[3] = {'$', HEX_DIGITS[(b >> 4) & 0xfu], HEX_DIGITS[b & 0xfu]};
        put(std::string_view(text, sizeof text));
    }
    // `n` in decimal, as "%d" and "%ld" write it.
    void putDecimal(long n);
    // A printf-style text, for the rare lines.
    void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Hands what is buffered to the stream; false once any write has failed.
    bool flush();
    bool ok() const { return !failed_; }

  private:
    friend class OutputFile;
    // Large enough that an output of tens of megabytes takes few writes.
    static constexpr size_t BUFFER_SIZE = 1 << 20;
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::FILE* fp_ = nullptr;
    std::string* text_ = nullptr;
    std::string buf_;
    bool failed_ = false;
};

// A file created for writing ("wb": bytes as they are on every platform).
class OutputFile {
  public:
    explicit OutputFile(const std::string& name) : fp_(std::fopen(name.c_str(), "wb")), out_(fp_) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { close(); }

    bool isOpen() const { return fp_ != nullptr; }
    Writer& out() { return out_; }
    // True when every byte was written and the file closed without error.
    bool close();

  private:
    std::FILE* fp_;
    Writer out_;
    bool closed_ok_ = true;
};

} // namespace velmoc
