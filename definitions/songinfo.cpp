#include "definitions/songinfo.h"

#include "source/classifier.h"

namespace velmoc {

void writeSongInfo(std::FILE* fp, LINE*) {
    std::fprintf(fp, "; Title: %s\n", song_name);
    std::fprintf(fp, "; Composer: %s\n", composer);
    std::fprintf(fp, "; Maker: %s\n", maker);
    if (programer != nullptr) {
        std::fprintf(fp, "; Programer: %s\n", programer);
    }
    std::fprintf(fp, "\n");
}

void printStrDb(std::FILE* fp, const char* str, int max) {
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
            std::fprintf(fp, "\tdb\t$%02x", c);
            break;
        case 7:
            line_ended = true;
            std::fprintf(fp, ", $%02x", c);
            break;
        default:
            std::fprintf(fp, ", $%02x", c);
            break;
        }
        if (line_ended) {
            std::fprintf(fp, "\n");
        }
    }
    if (!line_ended) {
        std::fprintf(fp, "\n");
    }
}

namespace {

void writeMacro(std::FILE* fp, const char* label, const char* text) {
    std::fprintf(fp, "%s\t.macro\n", label);
    printStrDb(fp, text, SONG_INFO_MACRO_BYTES);
    std::fprintf(fp, "\t.endm\n");
}

} // namespace

void writeSongInfoMacro(std::FILE* fp) {
    writeMacro(fp, "TITLE", song_name);
    writeMacro(fp, "COMPOSER", composer);
    writeMacro(fp, "MAKER", maker);
}

} // namespace velmoc
