#include "source/diagnostics.h"

#include <cstdio>

namespace velmoc {

int message_flag = 1;
int warning_flag = 1;
int error_flag = 0;

const char* chooseText(const MessagePair& pair) {
    return message_flag != 0 ? pair.english : pair.japanese;
}

const char* consoleText(TextNo no) {
    return chooseText(ConsoleText[no]);
}

void dispError(int no, const char* file, int line) {
    const char* text = chooseText(ErrorlMessage[no]);
    if (file != nullptr) {
        std::printf("Error  : %s %6d: %s\n", file, line, text);
    } else {
        std::printf("Error  : %s\n", text);
    }
    error_flag = 1;
}

void dispWarning(int no, const char* file, int line) {
    if (warning_flag == 0) {
        return;
    }
    const char* text = chooseText(WarningMessage[no]);
    if (file != nullptr) {
        std::printf("Warning: %s %6d: %s\n", file, line, text);
    } else {
        std::printf("Warning: %s\n", text);
    }
}

} // namespace velmoc
