#include "definitions/legacy_songinfo.h"

#include <cstring>

#include "source/classifier.h"

namespace velmoc {

namespace {

// Texts are cut to this many bytes; the buffers hold one more for the NUL.
constexpr int SONG_TEXT_MAX = 31;
constexpr int SONG_TEXT_BUFFER = SONG_TEXT_MAX + 1;

// Calls `visit` for every line of `status`, in walk order.
template <typename Visit> void forEachLine(const LINE* lptr, int status, Visit&& visit) {
    for (int i = 1; i <= lptr[0].line; ++i) {
        const LINE& l = lptr[i];
        if (l.status == status) {
            visit(l);
        } else if (l.status == STATUS_INCLUDE && l.inc_ptr != nullptr) {
            // Include levels are bounded by the classifier, so is this depth.
            forEachLine(l.inc_ptr, status, visit);
        }
    }
}

void writeText(Writer& out, const LINE* lptr, const char* initial, int status, const char* format) {
    char text[SONG_TEXT_BUFFER] = {};
    std::strncpy(text, initial, SONG_TEXT_MAX);
    copyLastDirectiveText(lptr, text, SONG_TEXT_MAX, status);
    out.format(format, text);
}

} // namespace

void copyLastDirectiveText(const LINE* lptr, char* dst, int len, int status) {
    forEachLine(lptr, status, [dst, len](const LINE& l) {
        std::strncpy(dst, l.str != nullptr ? l.str : "", static_cast<size_t>(len));
    });
}

void writeTitle(Writer& out, const LINE* lptr) {
    writeText(out, lptr, "Song Name", STATUS_TITLE, "; Title: %s\n");
}

void writeComposer(Writer& out, const LINE* lptr) {
    writeText(out, lptr, "Artist", STATUS_COMPOSER, "; Composer: %s\n");
}

void writeMaker(Writer& out, const LINE* lptr) {
    writeText(out, lptr, "Maker", STATUS_MAKER, "; Maker: %s\n");
}

void writeProgramer(Writer& out, const LINE* lptr) {
    forEachLine(lptr, STATUS_PROGRAMER, [&out](const LINE& l) {
        out.format("; Programer: %s\n", l.str != nullptr ? l.str : "");
    });
}

void checkOctaveRev(const LINE* lptr, int& octave_flag) {
    forEachLine(lptr, STATUS_OCTAVE_REV, [&octave_flag](const LINE& l) {
        octave_flag = l.str != nullptr && l.str[0] == '0' ? 0 : 1;
    });
}

} // namespace velmoc
