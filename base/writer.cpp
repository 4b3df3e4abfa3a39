/*
 * Turns numbers and printf-style text into bytes and hands the buffer on to the stream or
 * descriptor. Pieces that fit are copied straight in; putLong() cuts up larger ones and calls
 * flush() whenever the buffer is full. flush() empties the buffer even when the target fails, so
 * callers can go on writing while failed_ keeps the outcome. detach() has to come before the owner
 * closes the target.
 */
#include "base/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <unistd.h>

namespace velmoc {

void Writer::putPadded(long n, int width) {
    putNumber(n, width, ' ');
}

void Writer::putNumber(long n, int width, char fill) {
    // Digits are made from the end; the magnitude is taken unsigned so that
    // the most negative value has one too.
    constexpr int TEXT_MAX = 24;
    char text[TEXT_MAX];
    char* end = text + sizeof text;
    char* p = end;
    unsigned long m = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do {
        *--p = static_cast<char>('0' + m % 10u);
        m /= 10u;
    } while (m != 0);
    // The sign counts in the width; zeros go after it, blanks before it.
    const int wanted = std::min(width, TEXT_MAX - 1);
    const int sign = n < 0 ? 1 : 0;
    // For -5 in width 4, zeros stop at three characters and the sign completes "-005"; with blanks
    // the sign goes on first and padding follows.
    if (fill == '0') {
        while (end - p < wanted - sign) {
            *--p = '0';
        }
    }
    if (n < 0) {
        *--p = '-';
    }
    while (end - p < wanted) {
        *--p = fill;
    }
    const auto size = static_cast<size_t>(end - p);
    char* room_at = room(size);
    if (room_at == nullptr) {
        put(std::string_view(p, size));
        return;
    }
    std::memcpy(room_at, p, size);
    took(room_at + size);
}

void Writer::format(const char* fmt, ...) {
    char local[512];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The first vsnprintf() uses up ap, so a text too long for local needs this copy for its
    // second pass.
    va_copy(again, ap);
    const int n = std::vsnprintf(local, sizeof local, fmt, ap);
    va_end(ap);
    if (n < 0) {
        failed_ = true;
    } else if (static_cast<size_t>(n) < sizeof local) {
        put(std::string_view(local, static_cast<size_t>(n)));
    } else {
        // n leaves out the closing NUL: 512 characters would already be cut in local, and big
        // needs one byte more.
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), fmt, again);
        put(std::string_view(big.data(), static_cast<size_t>(n)));
    }
    va_end(again);
}

namespace {

// Every byte of `data`, through short writes and interrupted ones.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool Writer::flush() {
    if (text_ != nullptr) {
        return true;
    }
    const size_t size = static_cast<size_t>(pos_ - buf_.get());
    pos_ = buf_.get();
    // A target that failed once is not trusted with anything later.
    if (failed_) {
        return false;
    }
    if (fd_ >= 0) {
        failed_ = !writeAll(fd_, buf_.get(), size);
    } else if (fp_ != nullptr) {
        failed_ =
            (size != 0 && std::fwrite(buf_.get(), 1, size, fp_) != size) || std::fflush(fp_) != 0;
    } else {
        // With no target left, an empty buffer is a success, so the destructor's flush after
        // detach() changes nothing; leftover bytes count as lost.
        failed_ = size != 0;
    }
    return !failed_;
}

bool Writer::detach() {
    const bool whole = flush();
    fp_ = nullptr;
    fd_ = -1;
    return whole;
}

void Writer::putLong(std::string_view s) {
    while (!s.empty()) {
        if (pos_ == end_) {
            flush();
        }
        const size_t part = std::min(s.size(), static_cast<size_t>(end_ - pos_));
        std::memcpy(pos_, s.data(), part);
        pos_ += part;
        s.remove_prefix(part);
    }
}

} // namespace velmoc
