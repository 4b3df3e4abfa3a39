#include "app/text_conversion.h"

namespace velmoc {

namespace {
// The most bytes one input byte becomes in UTF-8 (a Shift_JIS byte pair
// becomes at most three), with room for the converter's final state.
constexpr size_t GROWTH = 3;
constexpr size_t SLACK = 4;
} // namespace

std::string convertPassingStrayBytes(iconv_t converter, std::string_view text) {
    std::string in(text), out(text.size() * GROWTH + SLACK, '\0');
    char* from = in.data();
    size_t from_left = in.size();
    char* to = out.data();
    size_t to_left = out.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    while (from_left > 0 &&
           iconv(converter, &from, &from_left, &to, &to_left) == static_cast<size_t>(-1)) {
        if (to_left == 0) {
            break;
        }
        *to++ = *from++;
        --to_left;
        --from_left;
    }
    out.resize(out.size() - to_left);
    return out;
}

} // namespace velmoc
