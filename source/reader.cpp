#include "source/reader.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <new>

namespace velmoc {

namespace {

// The bytes of a stream, read a block at a time rather than one call per
// byte; the text is still taken byte by byte, so that it reads as before.
class BlockInput {
  public:
    explicit BlockInput(std::FILE* fp) : fp_(fp), block_(new char[BLOCK_SIZE]) {}

    int get() {
        if (pos_ == len_ && !refill()) {
            return EOF;
        }
        return static_cast<unsigned char>(block_[pos_++]);
    }
    // Gives back the byte the last get() returned; it is still in the block.
    void unget() { --pos_; }

  private:
    static constexpr size_t BLOCK_SIZE = 1 << 16;

    bool refill() {
        len_ = std::fread(block_.get(), 1, BLOCK_SIZE, fp_);
        pos_ = 0;
        return len_ != 0;
    }

    std::FILE* fp_;
    std::unique_ptr<char[]> block_;
    size_t pos_ = 0;
    size_t len_ = 0;
};

} // namespace

char* readTextFile(Source& source, Diagnostics& diag, const char* filename) {
    auto printFileText = [&diag](TextNo no, const char* name) { diag.print(no, name); };
    std::FILE* fp = isReadableFile(filename) ? std::fopen(filename, "rb") : nullptr;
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
    // Reading stops as soon as the buffer is full: a file that grew since it
    // was measured is refused rather than overrunning.
    const size_t capacity = static_cast<size_t>(size);
    size_t pos = 0;
    bool exceeded = false;
    BlockInput in(fp);
    for (int c; (c = in.get()) != EOF;) {
        if (c == '\0') {
            std::fclose(fp);
            printFileText(TEXT_ILLEGAL_NUL, filename);
            return nullptr;
        }
        if (pos == capacity) {
            exceeded = true;
            break;
        }
        if (c == '\r') {
            // CR LF and a lone CR both end a line.
            const int next = in.get();
            if (next != '\n' && next != EOF) {
                in.unget();
            }
            c = '\n';
        }
        buffer[pos++] = static_cast<char>(c);
    }
    std::fclose(fp);
    if (exceeded) {
        printFileText(TEXT_READ_EXCEEDING, filename);
        return nullptr;
    }
    buffer[pos] = '\0';
    addInput(source.inputs, filename);
    source.text_store.push_back(std::move(buffer));
    return source.text_store.back().get();
}

bool blankBlockComments(char* ptr) {
    bool in_comment = false;
    while (*ptr != '\0') {
        if (!in_comment && ptr[0] == '/' && ptr[1] == '*') {
            ptr[0] = ptr[1] = ' ';
            ptr += 2;
            in_comment = true;
        } else if (in_comment && ptr[0] == '*' && ptr[1] == '/') {
            ptr[0] = ptr[1] = ' ';
            ptr += 2;
            in_comment = false;
        } else {
            if (in_comment && *ptr != '\n') {
                *ptr = ' ';
            }
            ++ptr;
        }
    }
    return in_comment;
}

void deleteCRemark(char* ptr, Diagnostics& diag) {
    if (blankBlockComments(ptr)) {
        diag.out.format("Warning :%s\n", diag.consoleText(TEXT_EOF_IN_COMMENT));
    }
}

int getLineCount(const char* ptr) {
    int count = 0;
    const char* last = nullptr;
    for (; *ptr != '\0'; ++ptr) {
        if (*ptr == '\n') {
            ++count;
        }
        last = ptr;
    }
    if (last != nullptr && *last != '\n') {
        ++count;
    }
    return count;
}

LINE* readMmlFile(Source& source, Diagnostics& diag, const char* fname) {
    char* text = readTextFile(source, diag, fname);
    if (text == nullptr) {
        diag.error_flag = 1;
        return nullptr;
    }
    deleteCRemark(text, diag);
    return buildLineTable(source, fname, text);
}

LINE* buildLineTable(Source& source, const char* fname, char* text) {
    const int lines = getLineCount(text);
    std::unique_ptr<LINE[]> table(new LINE[static_cast<size_t>(lines) + 1]);
    table[0].filename = fname;
    table[0].line = lines;
    table[0].status = 1;
    table[0].str = text;
    for (int i = 1; i <= lines; ++i) {
        table[i].filename = fname;
        table[i].line = i;
    }
    source.table_store.push_back(std::move(table));
    return source.table_store.back().get();
}

char* changeNULL(char* ptr) {
    while (*ptr != '\n' && *ptr != '\0') {
        ++ptr;
    }
    *ptr = '\0';
    return ptr + 1;
}

} // namespace velmoc
