// Entry point of velmoc: banner, switches and file names, the derived song
// data file name, and the run's closing text and exit status.
#include <cstdio>
#include <new>
#include <string>

#include "app/version.h"
#include "driver/datamake.h"
#include "source/diagnostics.h"
#include "source/file.h"
#include "source/strings.h"

namespace velmoc {
namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;

// Texts of the command line are written with a trailing empty line.
void putText(TextNo no) {
    std::puts(consoleText(no));
}

// Prints the usage text; the caller ends the run with the status returned.
[[nodiscard]] int dispHelpMessage() {
    putText(TEXT_USAGE);
    return EXIT_FAILED;
}

bool nameTooLong(const std::string& name) {
    if (name.size() <= FILE_NAME_MAX) {
        return false;
    }
    std::printf(consoleText(TEXT_FILE_NAME_TOO_LONG), name.c_str());
    return true;
}

void printBanner() {
    std::printf("%s", versionstr);
    std::printf("%s", patchstr);
    std::printf("%s", hogereleasestr);
}

std::string deriveSongFileName(const std::string& score) {
    std::string path, name, ext;
    splitPath(score, path, name, ext);
    return makePath(path, name, ".h");
}

enum class SwitchResult { Next, Help, Refused };

SwitchResult takeSwitch(const char* arg) {
    const char letter = arg[1];
    switch (letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter) {
    case '?':
    case 'H':
        return SwitchResult::Help;
    case 'I':
        include_flag = 1;
        return SwitchResult::Next;
    case 'M':
        message_flag = atoiWrap(arg + 2);
        return message_flag > 1 ? SwitchResult::Help : SwitchResult::Next;
    case 'N':
        return SwitchResult::Next;
    case 'O':
        ef_name = skipSpaceOld(const_cast<char*>(arg + 2));
        return nameTooLong(ef_name) ? SwitchResult::Refused : SwitchResult::Next;
    case 'W':
        warning_flag = 0;
        return SwitchResult::Next;
    case 'X':
        debug_flag = 1;
        return SwitchResult::Next;
    default:
        putText(TEXT_NOTHING_SWITCH);
        return SwitchResult::Help;
    }
}

// A score too large for the memory of the machine fails the run like an
// unreadable one, instead of ending the process without a word.
int compile() {
    try {
        return data_make();
    } catch (const std::bad_alloc&) {
        std::printf(consoleText(TEXT_OUT_OF_MEMORY), fname[0].c_str());
        return -1;
    }
}

int velmocMain(int argc, char** argv) {
    printBanner();
    if (argc < 2) {
        return dispHelpMessage();
    }
    int names = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' || arg[0] == '/') {
            const SwitchResult result = takeSwitch(arg);
            if (result == SwitchResult::Help) {
                return dispHelpMessage();
            }
            if (result == SwitchResult::Refused) {
                return EXIT_FAILED;
            }
            continue;
        }
        if (names == 2) {
            putText(TEXT_TOO_MANY_PARAMETERS);
            return dispHelpMessage();
        }
        fname[names] = arg;
        if (nameTooLong(fname[names])) {
            return EXIT_FAILED;
        }
        ++names;
    }
    if (names == 0) {
        return dispHelpMessage();
    }
    if (names == 1) {
        fname[1] = deriveSongFileName(fname[0]);
        if (nameTooLong(fname[1])) {
            return EXIT_FAILED;
        }
    }
    std::printf("%s -> %s\n", fname[0].c_str(), fname[1].c_str());
    if (compile() == 0) {
        putText(TEXT_COMPLETED);
        return EXIT_OK;
    }
    putText(TEXT_COMPILATION_FAILED);
    return EXIT_FAILED;
}

} // namespace
} // namespace velmoc

int main(int argc, char** argv) {
    return velmoc::velmocMain(argc, argv);
}
