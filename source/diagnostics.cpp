#include "source/diagnostics.h"

namespace velmoc {

void Diagnostics::dispError(int no, const char* file, int line) {
    const char* text = chooseText(ErrorlMessage[no]);
    if (file != nullptr) {
        out.format("Error  : %s %6d: %s\n", file, line, text);
    } else {
        out.format("Error  : %s\n", text);
    }
    error_flag = 1;
}

void Diagnostics::dispWarning(int no, const char* file, int line) {
    if (warning_flag == 0) {
        return;
    }
    const char* text = chooseText(WarningMessage[no]);
    if (file != nullptr) {
        out.format("Warning: %s %6d: %s\n", file, line, text);
    } else {
        out.format("Warning: %s\n", text);
    }
}

} // namespace velmoc
