/*
 * Writes the song's texts twice over: as readable comments, and as macros holding a fixed number
 * of bytes each, so that the size of a macro does not depend on its text.
 */
#include "definitions/songinfo.h"

namespace velmoc {

void writeSongTextComments(Writer& out, const Song& song) {
    out.format("; Title: %s\n", song.song_name);
    out.format("; Composer: %s\n", song.composer);
    out.format("; Maker: %s\n", song.maker);
    if (song.programer != nullptr) {
        out.format("; Programer: %s\n", song.programer);
    }
    out.put('\n');
}

// Writes exactly `max` bytes. A shorter text is padded with zeros, and a text of `max` bytes or
// more is cut there without a closing NUL.
void writeTextBytes(Writer& out, const char* str, int max) {
    bool ended = false;
    bool line_ended = false;
    for (int i = 0; i < max; ++i) {
        // Nothing past the first NUL is read: the rest is written as zeros.
        if (!ended && str[i] == '\0') {
            ended = true;
        }
        const unsigned c = ended ? 0u : static_cast<unsigned char>(str[i]);
        switch (i % 8) {
        case 0:
            line_ended = false;
            out.format("\tdb\t$%02x", c);
            break;
        case 7:
            line_ended = true;
            out.format(", $%02x", c);
            break;
        default:
            out.format(", $%02x", c);
            break;
        }
        if (line_ended) {
            out.put('\n');
        }
    }
    // Closes a last line of fewer than eight bytes: with max 10, the second line holds two. For
    // max 0 this leaves a single empty line.
    if (!line_ended) {
        out.put('\n');
    }
}

namespace {

void writeMacro(Writer& out, const char* label, const char* text) {
    out.format("%s\t.macro\n", label);
    writeTextBytes(out, text, SONG_INFO_MACRO_BYTES);
    out.put("\t.endm\n");
}

} // namespace

void writeSongTextMacros(Writer& out, const Song& song) {
    writeMacro(out, "TITLE", song.song_name);
    writeMacro(out, "COMPOSER", song.composer);
    writeMacro(out, "MAKER", song.maker);
}

} // namespace velmoc
