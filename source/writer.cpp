/*
 * Turns numbers and printf-style text into output and carries a write failure through to the
 * file's closing. Text goes through put() into a string or a buffer, which flush() hands to the
 * stream. A failure stays set, so close() can still report it.
 */
#include "source/writer.h"

#include <cstdarg>

namespace velmoc {

void Writer::putDecimal(long n) {
    // Digits are made from the end; the magnitude is taken unsigned so that
    // the most negative value has one too.
    char text[24];
    char* end = text + sizeof text;
    char* p = end;
    unsigned long m = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do {
        *--p = static_cast<char>('0' + m % 10u);
        m /= 10u;
    } while (m != 0);
    if (n < 0) {
        *--p = '-';
    }
    put(std::string_view(p, static_cast<size_t>(end - p)));
}

void Writer::format(const char* fmt, ...) {
    char local[512];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The first vsnprintf uses up `ap`; a second pass needs its own copy.
    va_copy(again, ap);
    const int n = std::vsnprintf(local, sizeof local, fmt, ap);
    va_end(ap);
    if (n < 0) {
        failed_ = true;
    } else if (static_cast<size_t>(n) < sizeof local) {
        put(std::string_view(local, static_cast<size_t>(n)));
    } else {
        // The extra byte holds vsnprintf's NUL; a text of exactly 512 bytes already comes here.
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), fmt, again);
        put(std::string_view(big.data(), static_cast<size_t>(n)));
    }
    va_end(again);
}

bool Writer::flush() {
    if (!buf_.empty()) {
        // A stream that failed once is not trusted with anything later.
        if (fp_ == nullptr || failed_ ||
            std::fwrite(buf_.data(), 1, buf_.size(), fp_) != buf_.size()) {
            failed_ = true;
        }
        // Emptied after a failure too, so the buffer does not keep growing.
        buf_.clear();
    }
    return !failed_;
}

bool OutputFile::close() {
    if (fp_ == nullptr) {
        return closed_ok_;
    }
    closed_ok_ = out_.flush();
    // Anything put after this fails in flush() instead of reaching a closed stream.
    out_.fp_ = nullptr;
    if (std::fflush(fp_) != 0) {
        closed_ok_ = false;
    }
    if (std::fclose(fp_) != 0) {
        closed_ok_ = false;
    }
    fp_ = nullptr;
    return closed_ok_;
}

} // namespace velmoc
