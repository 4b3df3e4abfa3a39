/*
 * Prints numbered errors and warnings as single lines, with their place when a file is given, then
 * calls after_report if set; errors also set error_flag.
 */
#include "source/diagnostics.h"

namespace velmoc {

namespace {

// A row in `own`, which a negative number ends, wins over the shared table, which `no` then
// indexes directly.
const MessagePair& errorText(const ErrorText* own, int no) {
    for (; own != nullptr && own->no >= 0; ++own) {
        if (own->no == no) {
            return own->text;
        }
    }
    return ErrorlMessage[no];
}

} // namespace

void Diagnostics::dispError(int no, const char* file, int line) {
    const char* text = chooseText(errorText(error_texts, no));
    if (file != nullptr) {
        out.format("Error  : %s %6d: %s\n", file, line, text);
    } else {
        out.format("Error  : %s\n", text);
    }
    error_flag = 1;
    if (after_report) {
        after_report();
    }
}

void Diagnostics::dispWarning(int no, const char* file, int line) {
    // A muted warning skips after_report too.
    if (warning_flag == 0) {
        return;
    }
    const char* text = chooseText(WarningMessage[no]);
    if (file != nullptr) {
        out.format("Warning: %s %6d: %s\n", file, line, text);
    } else {
        out.format("Warning: %s\n", text);
    }
    if (after_report) {
        after_report();
    }
}

} // namespace velmoc
