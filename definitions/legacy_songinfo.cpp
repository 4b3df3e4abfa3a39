/*
 * Takes the song texts and the octave direction straight from the classified lines. forEachLine
 * visits matching lines in order and steps into an included table where its include line stands.
 * The visitors for title, composer, maker and octave overwrite what an earlier line left, so the
 * last line wins, while writeProgramer emits a comment for each line it meets.
 */
#include "definitions/legacy_songinfo.h"

#include <cstring>

#include "source/classifier.h"

namespace velmoc {

namespace {

// Texts are cut to this many bytes; the buffers hold one more for the NUL.
constexpr int SONG_TEXT_MAX = 31;
constexpr int SONG_TEXT_BUFFER = SONG_TEXT_MAX + 1;

// Calls `visit` for every line of `status`, in walk order.
template <typename Visit>
void forEachLine(const LineRecord* line_table, int status, Visit&& visit) {
    // Record 0 holds the number of the last record in its line field; the lines themselves start
    // at 1.
    for (int i = 1; i <= line_table[0].line; ++i) {
        const LineRecord& l = line_table[i];
        if (l.status == status) {
            visit(l);
        } else if (l.status == STATUS_INCLUDE && l.inc_ptr != nullptr) {
            // Include levels are bounded by the classifier, so is this depth.
            forEachLine(l.inc_ptr, status, visit);
        }
    }
}

void writeText(Writer& out, const LineRecord* line_table, const char* initial, int status,
               const char* format) {
    // strncpy adds no NUL when it cuts a text, so the zeroed extra byte is what ends a text of 31
    // bytes or more.
    char text[SONG_TEXT_BUFFER] = {};
    std::strncpy(text, initial, SONG_TEXT_MAX);
    copyLastDirectiveText(line_table, text, SONG_TEXT_MAX, status);
    out.format(format, text);
}

} // namespace

void copyLastDirectiveText(const LineRecord* line_table, char* dst, int len, int status) {
    forEachLine(line_table, status, [dst, len](const LineRecord& l) {
        std::strncpy(dst, l.str != nullptr ? l.str : "", static_cast<size_t>(len));
    });
}

void writeTitle(Writer& out, const LineRecord* line_table) {
    writeText(out, line_table, "Song Name", STATUS_TITLE, "; Title: %s\n");
}

void writeComposer(Writer& out, const LineRecord* line_table) {
    writeText(out, line_table, "Artist", STATUS_COMPOSER, "; Composer: %s\n");
}

void writeMaker(Writer& out, const LineRecord* line_table) {
    writeText(out, line_table, "Maker", STATUS_MAKER, "; Maker: %s\n");
}

void writeProgramer(Writer& out, const LineRecord* line_table) {
    forEachLine(line_table, STATUS_PROGRAMER, [&out](const LineRecord& l) {
        out.format("; Programer: %s\n", l.str != nullptr ? l.str : "");
    });
}

void readOctaveDirection(const LineRecord* line_table, bool& octave_reversed) {
    forEachLine(line_table, STATUS_OCTAVE_REV, [&octave_reversed](const LineRecord& l) {
        // Only a leading '0' gives false; "1", an empty text and a missing text all give true.
        octave_reversed = !(l.str != nullptr && l.str[0] == '0');
    });
}

} // namespace velmoc
