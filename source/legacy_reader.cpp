#include "source/legacy_reader.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "base/file.h"

namespace velmoc {

namespace {

// Only a regular file is read: a folder, device or pipe counts as missing,
// so nothing ever waits on a pipe.
long regularFileSize(const char* filename) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(filename, ec)) {
        return 0;
    }
    return getFileSize(filename);
}

} // namespace

char* readRegularFile(Source& source, Diagnostics& diag, const char* filename) {
    size_t held_length = 0;
    bool refused = false;
    char* held = takeScoreText(source, filename, held_length, refused);
    if (refused || (held != nullptr && held_length == 0)) {
        diag.print(refused ? TEXT_OUT_OF_MEMORY : TEXT_NO_FILE_OR_EMPTY, filename);
        return nullptr;
    }
    if (held != nullptr) {
        return held; // as read from a file, a NUL byte ends the text
    }
    const std::string path = inputPath(source.inputs.folder, filename);
    const long size = regularFileSize(path.c_str());
    if (size <= 0) {
        diag.print(TEXT_NO_FILE_OR_EMPTY, filename);
        return nullptr;
    }
    // Line numbers and counts are ints: a text of INT_MAX bytes or more could
    // not be numbered.
    std::unique_ptr<char[]> buffer(
        size < INT_MAX ? new (std::nothrow) char[static_cast<size_t>(size) + 1] : nullptr);
    if (!buffer) {
        diag.print(TEXT_OUT_OF_MEMORY, filename);
        return nullptr;
    }
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        diag.print(TEXT_CANT_OPEN, filename);
        return nullptr;
    }
    const size_t got = std::fread(buffer.get(), 1, static_cast<size_t>(size), fp);
    std::fclose(fp);
    buffer[got] = '\0';
    addInput(source.inputs, path.c_str());
    source.text_store.push_back(std::move(buffer));
    return source.text_store.back().get();
}

void blankLineComments(char* ptr) {
    for (ptr += std::strcspn(ptr, "/;"); *ptr != '\0'; ptr += std::strcspn(ptr, "/;")) {
        const size_t comment = std::strcspn(ptr, "\n");
        std::memset(ptr, ' ', comment);
        ptr += comment;
    }
}

LineRecord* readLegacyScore(Source& source, Diagnostics& diag, const char* fname) {
    char* text = readRegularFile(source, diag, fname);
    if (text == nullptr) {
        diag.countUnnumberedError();
        return nullptr;
    }
    // A block comment left open simply runs to the end of the text.
    blankBlockComments(text);
    blankLineComments(text);
    return buildLineTable(source, fname, text);
}

} // namespace velmoc
