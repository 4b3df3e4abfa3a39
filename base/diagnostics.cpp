#include "base/diagnostics.h"

namespace velmoc {

namespace {

const MessagePair& errorText(const ErrorText* own, int no) {
    for (; own != nullptr && own->no >= 0; ++own) {
        if (own->no == no) {
            return own->text;
        }
    }
    return ErrorlMessage[no];
}

} // namespace

void Diagnostics::report(std::string_view head, const char* file, int line, const char* text) {
    // Made in one piece and written at once: a score can report a million
    // times a track.
    std::string& piece = piece_;
    piece.assign(head);
    if (file != nullptr) {
        piece += file;
        piece += ' ';
        Writer number(piece);
        number.putPadded(line, LINE_WIDTH);
        piece += ": ";
    }
    piece += text;
    piece += '\n';
    out.put(piece);
}

void Diagnostics::dispError(int no, const char* file, int line) {
    error_flag = 1;
    ++errors;
    report("Error  : ", file, line, chooseText(errorText(error_texts, no)));
}

void Diagnostics::dispWarning(int no, const char* file, int line) {
    ++warnings;
    if (warning_flag != 0) {
        report("Warning: ", file, line, chooseText(WarningMessage[no]));
    }
}

} // namespace velmoc
