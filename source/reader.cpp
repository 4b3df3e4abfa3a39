#include "source/reader.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace velmoc {

namespace {

// How reading a file into its buffer ended.
enum class ReadEnd {
    COMPLETE,
    NUL_FOUND, // a NUL byte: the file may be binary
    EXCEEDED,  // more text than the buffer measured for it holds
};

// Turns every CR LF and lone CR of `text[0, size)` into LF, in place, and
// returns the new size. `cr_last` tells whether the last byte was a CR, whose
// LF may still come with the next bytes read.
size_t unifyLineEnds(char* text, size_t size, bool& cr_last) {
    const char* in = text;
    const char* const end = text + size;
    char* out = text;
    cr_last = false;
    for (const void* found; (found = std::memchr(in, '\r', static_cast<size_t>(end - in)));) {
        const char* cr = static_cast<const char*>(found);
        const size_t run = static_cast<size_t>(cr - in);
        std::memmove(out, in, run);
        out += run;
        *out++ = '\n';
        in = cr + 1;
        if (in == end) {
            cr_last = true;
        } else if (*in == '\n') {
            ++in;
        }
    }
    if (out != in) {
        std::memmove(out, in, static_cast<size_t>(end - in));
    }
    return static_cast<size_t>(out - text) + static_cast<size_t>(end - in);
}

// Reads whatever the stream still holds after its measured size, a byte at
// a time: only a file that grew since it was measured (or a device, which
// measures 0) gets here. A NUL byte or the buffer's end, whichever comes
// first, stops the reading.
ReadEnd readGrownTail(std::FILE* fp, char* buffer, size_t capacity, size_t& pos, bool cr_last) {
    for (int c; (c = std::fgetc(fp)) != EOF;) {
        if (cr_last) {
            cr_last = false;
            if (c == '\n') {
                continue;
            }
        }
        if (c == '\0') {
            return ReadEnd::NUL_FOUND;
        }
        if (pos == capacity) {
            return ReadEnd::EXCEEDED;
        }
        if (c == '\r') {
            c = '\n';
            cr_last = true;
        }
        buffer[pos++] = static_cast<char>(c);
    }
    return ReadEnd::COMPLETE;
}

// Reads the file into `buffer`, which holds `capacity` bytes of text, with
// unified line ends; `pos` receives the length of the text. The measured
// bytes are read at once: their line ends only shrink them, so they always
// fit.
ReadEnd readUnified(std::FILE* fp, char* buffer, size_t capacity, size_t& pos) {
    const size_t got = std::fread(buffer, 1, capacity, fp);
    if (std::memchr(buffer, '\0', got) != nullptr) {
        return ReadEnd::NUL_FOUND;
    }
    bool cr_last = false;
    pos = unifyLineEnds(buffer, got, cr_last);
    return readGrownTail(fp, buffer, capacity, pos, cr_last);
}

// The first `first` of `text[from, end)` that `second` follows, or none.
char* findPair(char* from, char* end, char first, char second) {
    for (void* found; (found = std::memchr(from, first, static_cast<size_t>(end - from)));) {
        char* at = static_cast<char*>(found);
        if (at + 1 < end && at[1] == second) {
            return at;
        }
        from = at + 1;
    }
    return nullptr;
}

// Blanks `text[from, to)` but for its line ends.
void blankKeepingLineEnds(char* from, char* to) {
    while (from < to) {
        void* found = std::memchr(from, '\n', static_cast<size_t>(to - from));
        char* stop = found != nullptr ? static_cast<char*>(found) : to;
        std::memset(from, ' ', static_cast<size_t>(stop - from));
        from = stop + 1;
    }
}

} // namespace

char* takeScoreText(Source& source, const char* filename, size_t& length, bool& refused) {
    refused = false;
    const std::string* text = source.score_text;
    if (text == nullptr) {
        return nullptr;
    }
    source.score_text = nullptr;
    // As for a file: a text that could not be numbered is refused.
    if (text->size() >= INT_MAX) {
        refused = true;
        return nullptr;
    }
    length = text->size();
    std::unique_ptr<char[]> buffer(new char[length + 1]);
    std::memcpy(buffer.get(), text->data(), length);
    buffer[length] = '\0';
    addInput(source.inputs, inputPath(source.inputs.folder, filename).c_str());
    source.text_store.push_back(std::move(buffer));
    return source.text_store.back().get();
}

namespace {

// The score's text that the caller holds, read as a file of those bytes would be.
char* readHeldText(Source& source, Diagnostics& diag, const char* filename, bool& taken) {
    size_t length = 0;
    bool refused = false;
    char* text = takeScoreText(source, filename, length, refused);
    taken = text != nullptr || refused;
    if (refused) {
        diag.print(TEXT_OUT_OF_MEMORY, filename);
        return nullptr;
    }
    if (text == nullptr) {
        return nullptr;
    }
    if (std::memchr(text, '\0', length) != nullptr) {
        diag.print(TEXT_ILLEGAL_NUL, filename);
        return nullptr;
    }
    bool cr_last = false;
    text[unifyLineEnds(text, length, cr_last)] = '\0';
    return text;
}

} // namespace

char* readTextFile(Source& source, Diagnostics& diag, const char* filename) {
    bool taken = false;
    char* held = readHeldText(source, diag, filename, taken);
    if (taken) {
        return held;
    }
    auto printFileText = [&diag](TextNo no, const char* name) { diag.print(no, name); };
    const std::string path = inputPath(source.inputs.folder, filename);
    std::FILE* fp = isReadableFile(path.c_str()) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (fp == nullptr) {
        printFileText(TEXT_CANT_OPEN_FILE, filename);
        return nullptr;
    }
    long size = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0) {
        size = std::ftell(fp);
    }
    if (size < 0 || std::fseek(fp, 0, SEEK_SET) != 0) {
        std::fclose(fp);
        printFileText(TEXT_CANT_OPEN_FILE, filename);
        return nullptr;
    }
    // Line numbers and counts are ints: a text of INT_MAX bytes or more could
    // not be numbered, so it is refused like one that does not fit in memory.
    std::unique_ptr<char[]> buffer(
        size < INT_MAX ? new (std::nothrow) char[static_cast<size_t>(size) + 1] : nullptr);
    if (!buffer) {
        std::fclose(fp);
        printFileText(TEXT_OUT_OF_MEMORY, filename);
        return nullptr;
    }
    size_t length = 0;
    const ReadEnd end = readUnified(fp, buffer.get(), static_cast<size_t>(size), length);
    std::fclose(fp);
    if (end == ReadEnd::NUL_FOUND) {
        printFileText(TEXT_ILLEGAL_NUL, filename);
        return nullptr;
    }
    if (end == ReadEnd::EXCEEDED) {
        printFileText(TEXT_READ_EXCEEDING, filename);
        return nullptr;
    }
    buffer[length] = '\0';
    addInput(source.inputs, path.c_str());
    source.text_store.push_back(std::move(buffer));
    return source.text_store.back().get();
}

bool blankBlockComments(char* ptr) {
    char* const end = ptr + std::strlen(ptr);
    for (char* open; (open = findPair(ptr, end, '/', '*')) != nullptr;) {
        char* close = findPair(open + 2, end, '*', '/');
        if (close == nullptr) {
            blankKeepingLineEnds(open, end);
            return true;
        }
        ptr = close + 2;
        blankKeepingLineEnds(open, ptr);
    }
    return false;
}

void blankLineEndComments(char* ptr, Diagnostics& diag) {
    if (blankBlockComments(ptr)) {
        diag.out.format("Warning :%s\n", diag.consoleText(TEXT_EOF_IN_COMMENT));
    }
}

namespace {

// The lines of `text[0, size)`: a last line without its line end counts too.
int countLines(const char* text, size_t size) {
    const char* const end = text + size;
    int count = 0;
    for (const void* found; (found = std::memchr(text, '\n', static_cast<size_t>(end - text)));) {
        ++count;
        text = static_cast<const char*>(found) + 1;
    }
    return text != end ? count + 1 : count;
}

// Records the lines of `text[0, size)` from record 1 on, cutting the text
// into lines; the last may end with the text rather than a line end.
void fillLines(LineRecord* table, const char* fname, char* text, size_t size) {
    char* const end = text + size;
    char* ptr = text;
    for (int i = 1;; ++i) {
        table[i] = LineRecord{fname, i, 0, ptr, {nullptr}};
        void* found = std::memchr(ptr, '\n', static_cast<size_t>(end - ptr));
        if (found == nullptr) {
            return;
        }
        ptr = static_cast<char*>(found);
        *ptr++ = '\0';
        if (ptr == end) {
            return;
        }
    }
}

} // namespace

int countLines(const char* ptr) {
    return countLines(ptr, std::strlen(ptr));
}

LineRecord* readScore(Source& source, Diagnostics& diag, const char* fname) {
    char* text = readTextFile(source, diag, fname);
    if (text == nullptr) {
        diag.countUnnumberedError();
        return nullptr;
    }
    blankLineEndComments(text, diag);
    return buildLineTable(source, fname, text);
}

LineRecord* buildLineTable(Source& source, const char* fname, char* text) {
    const size_t size = std::strlen(text);
    const int lines = countLines(text, size);
    // Every record is written below, once.
    std::unique_ptr<LineRecord[]> table(new LineRecord[static_cast<size_t>(lines) + 1]);
    table[0] = LineRecord{fname, lines, 1, text, {nullptr}};
    if (lines != 0) {
        fillLines(table.get(), fname, text, size);
    }
    source.table_store.push_back(std::move(table));
    return source.table_store.back().get();
}

void releaseLineTables(Source& source) {
    source.table_store.clear();
}

} // namespace velmoc
