#include "source/writer.h"

#include <cstdarg>

namespace velmoc {

void Writer::put(std::string_view s) {
    if (text_ != nullptr) {
        text_->append(s);
        return;
    }
    buf_.append(s);
    if (buf_.size() >= BUFFER_SIZE) {
        flush();
    }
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
    if (!buf_.empty()) {
        // A stream that failed once is not trusted with anything later.
        if (fp_ == nullptr || failed_ ||
            std::fwrite(buf_.data(), 1, buf_.size(), fp_) != buf_.size()) {
            failed_ = true;
        }
        buf_.clear();
    }
    return !failed_;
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
    if (std::fclose(fp_) != 0) {
        closed_ok_ = false;
    }
    fp_ = nullptr;
    return closed_ok_;
}

} // namespace velmoc
