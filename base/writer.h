// The project's output: a buffered writer over a stream, a file descriptor
// or a string, that remembers whether everything written reached its target.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace velmoc {

// An open file descriptor that a writer writes to; its owner closes it.
struct FileDescriptor {
    int fd;
};

class Writer {
  public:
    // Writes to a stream the caller keeps open.
    explicit Writer(std::FILE* fp)
        : fp_(fp), buf_(new char[BUFFER_SIZE]), pos_(buf_.get()), end_(buf_.get() + BUFFER_SIZE) {}
    // Writes to a file descriptor the caller keeps open, with no buffer but
    // its own between them: a flush never allocates.
    explicit Writer(FileDescriptor target)
        : fd_(target.fd), buf_(new char[BUFFER_SIZE]), pos_(buf_.get()),
          end_(buf_.get() + BUFFER_SIZE) {}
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

    // Hands what is buffered to the stream and the stream's buffer to the
    // system, or what is buffered to the file descriptor; false once any
    // write has failed.
    bool flush();
    bool ok() const { return !failed_; }
    // Flushes, then writes nothing more to its target: its owner is about to
    // close it. False once any write has failed.
    bool detach();
    // Forgets what is buffered and writes nothing more to its target.
    void abandon() {
        pos_ = buf_.get();
        fp_ = nullptr;
        fd_ = -1;
    }

  private:
    // Large enough that an output of tens of megabytes takes few writes.
    static constexpr size_t BUFFER_SIZE = 1 << 20;
    // A text that does not fit what is left of the buffer.
    void putLong(std::string_view s);
    void putNumber(long n, int width, char fill);
    std::FILE* fp_ = nullptr;
    int fd_ = -1;
    std::string* text_ = nullptr;
    // Bytes go straight into a buffer of their own, handed to the stream in
    // few large writes; a text writer has none.
    std::unique_ptr<char[]> buf_;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    bool failed_ = false;
};

} // namespace velmoc
