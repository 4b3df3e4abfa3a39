#include "base/writer.h"

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <system_error>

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
    va_copy(again, ap);
    const int n = std::vsnprintf(local, sizeof local, fmt, ap);
    va_end(ap);
    if (n < 0) {
        failed_ = true;
    } else if (static_cast<size_t>(n) < sizeof local) {
        put(std::string_view(local, static_cast<size_t>(n)));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), fmt, again);
        put(std::string_view(big.data(), static_cast<size_t>(n)));
    }
    va_end(again);
}

bool Writer::flush() {
    const size_t size = static_cast<size_t>(pos_ - buf_.get());
    if (size == 0) {
        return !failed_;
    }
    // A stream that failed once is not trusted with anything later.
    if (fp_ == nullptr || failed_ || std::fwrite(buf_.get(), 1, size, fp_) != size) {
        failed_ = true;
    }
    pos_ = buf_.get();
    return !failed_;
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

std::FILE* OutputFile::open(const std::string& name, bool& in_place) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) {
        if (std::FILE* fp = std::fopen(name.c_str(), "r+b")) {
            in_place = true;
            return fp;
        }
    }
    in_place = false;
    return std::fopen(name.c_str(), "wb");
}

bool OutputFile::close() {
    if (fp_ == nullptr) {
        return closed_ok_;
    }
    closed_ok_ = out_.flush();
    out_.fp_ = nullptr;
    if (std::fflush(fp_) != 0) {
        closed_ok_ = false;
    }
    const long length = std::ftell(fp_);
    if (std::fclose(fp_) != 0) {
        closed_ok_ = false;
    }
    fp_ = nullptr;
    if (in_place_) {
        // What is left of the old text past the new one goes.
        std::error_code ec;
        if (length < 0) {
            closed_ok_ = false;
        } else {
            std::filesystem::resize_file(name_, static_cast<std::uintmax_t>(length), ec);
            closed_ok_ = closed_ok_ && !ec;
        }
    }
    return closed_ok_;
}

} // namespace velmoc
