/*
 * Turns the arguments into an Invocation, then acts on it. parseCommandLine sorts the arguments
 * into switches and file names, starting from a request to compile; the first one it cannot take
 * changes the request, and nothing after it is read. Help and version requests end the reading in
 * the same way, so parsing itself prints nothing. runProgram prints the banner and then branches
 * on the request, handing the collected options to the compilation or using their language for the
 * usage text and complaints.
 */
#include "app/command_line.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "base/file.h"
#include "source/strings.h"

namespace velmoc {

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;

// Returns the `inv` it changed, so a caller can set the request and return in one statement.
// Options read so far stay in it: "-m0 -h" gives the usage in Japanese.
Invocation& usage(Invocation& inv, int status, TextNo notice = TEXT_COUNT) {
    inv.request = Request::Usage;
    inv.status = status;
    inv.notice = notice;
    return inv;
}

// Names of 256 bytes or more stop the run with their complaint.
bool refuseLongName(Invocation& inv, const std::string& name) {
    if (name.size() <= FILE_NAME_MAX) {
        return false;
    }
    inv.request = Request::Stop;
    inv.status = EXIT_FAILED;
    inv.notice = TEXT_FILE_NAME_TOO_LONG;
    inv.notice_name = name;
    return true;
}

std::string deriveSongFileName(const std::string& score) {
    std::string path, name, ext;
    splitPath(score, path, name, ext);
    return makePath(path, name, ".h");
}

// A "/" starts a switch, unless what follows is plainly a path: it holds a
// second "/" or names something that exists.
bool isSwitch(const std::string& arg) {
    // `arg` must not be empty, which parseCommandLine tests first. A lone "-" counts as a switch
    // as well; takeSwitch then refuses it, its letter being '\0'.
    if (arg[0] == '-') {
        return true;
    }
    if (arg[0] != '/') {
        return false;
    }
    std::error_code ec;
    // "/I" is a switch unless something of that name exists, while "/tmp/a" is a path by its
    // second slash. With the error code, exists does not throw, and a failed lookup counts as not
    // existing.
    return arg.find('/', 1) == std::string::npos && !std::filesystem::exists(arg, ec);
}

// False when reading the arguments ends here.
bool takeSwitch(const Profile& profile, Invocation& inv, const std::string& arg) {
    Options& o = inv.options;
    if (arg == "--help") {
        usage(inv, EXIT_OK);
        return false;
    }
    if (arg == "--version") {
        inv.request = Request::Version;
        inv.status = EXIT_OK;
        return false;
    }
    const char letter = arg.size() > 1 ? arg[1] : '\0';
    // The one character after the dash or slash selects the switch, in either case, so "-help"
    // lands on 'H' and exits with 1 where "--help" exits with 0.
    switch (letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter) {
    case '?':
    case 'H':
        usage(inv, EXIT_FAILED);
        return false;
    case 'I':
        o.include_song_file = true;
        return true;
    case 'M': {
        // "-m0" is Japanese, any other number English; a number above 1 is
        // refused, in the language it chose.
        const int32_t language = atoiWrap(arg.c_str() + 2);
        o.language = language == 0 ? Language::JAPANESE : Language::ENGLISH;
        if (language > 1) {
            usage(inv, EXIT_FAILED);
            return false;
        }
        return true;
    }
    case 'N':
        o.write_tone_file = false;
        return true;
    case 'O':
        o.tone_file = withoutLeadingBlanks(std::string_view(arg).substr(2));
        return !refuseLongName(inv, o.tone_file);
    case 'W':
        o.show_warnings = false;
        return true;
    case 'X':
        o.debug = true;
        return true;
    default:
        usage(inv, EXIT_FAILED, profile.wrong_switch);
        return false;
    }
}

} // namespace

Invocation parseCommandLine(const Profile& profile, const std::vector<std::string>& args) {
    Invocation inv;
    if (args.empty()) {
        return usage(inv, EXIT_FAILED);
    }
    int names = 0;
    for (const std::string& arg : args) {
        if (!arg.empty() && isSwitch(arg)) {
            if (!takeSwitch(profile, inv, arg)) {
                return inv;
            }
            continue;
        }
        // Tested before the assignment below, so a third name cannot overwrite the song file. An
        // empty argument is not a switch and counts as a name.
        if (names == 2) {
            return usage(inv, EXIT_FAILED, TEXT_TOO_MANY_PARAMETERS);
        }
        (names == 0 ? inv.options.score_file : inv.options.song_file) = arg;
        if (refuseLongName(inv, arg)) {
            return inv;
        }
        ++names;
    }
    if (names == 0) {
        return usage(inv, EXIT_FAILED);
    }
    if (names == 1) {
        inv.options.song_file = deriveSongFileName(inv.options.score_file);
        // The result can be dropped: a refusal is already recorded in `inv`, which is returned
        // either way.
        refuseLongName(inv, inv.options.song_file);
    }
    return inv;
}

void ignoreSignalsOfFailedWrites() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

void putBanner(const Profile& profile, Writer& console) {
    // The banner array must end with nullptr, as nothing else bounds this loop.
    for (const char* const* line = profile.banner; *line != nullptr; ++line) {
        console.put(*line);
    }
}

int runProgram(const Profile& profile, const Invocation& inv, Writer& console,
               CompileRecord* record) {
    putBanner(profile, console);
    Diagnostics diag(console, inv.options.language, inv.options.show_warnings);
    int status = inv.status;
    switch (inv.request) {
    case Request::Compile:
        status = compile(profile, inv.options, console, Outputs::WRITE, record);
        break;
    case Request::Usage:
        if (inv.notice != TEXT_COUNT) {
            diag.putLine(inv.notice);
        }
        diag.putLine(TEXT_USAGE);
        break;
    case Request::Version:
        break;
    case Request::Stop:
        diag.print(inv.notice, inv.notice_name.c_str());
        break;
    }
    // A failed flush outweighs the status of the request, so even a finished compilation then
    // exits with 1.
    return console.flush() ? status : EXIT_FAILED;
}

} // namespace velmoc
