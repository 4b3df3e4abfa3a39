// Entry point of velmoc-check: reads the switches and scores, checks each
// score as the compiler would read it, and prints every finding.
#include <cstdio>
#include <string>
#include <vector>

#include "app/checker.h"

namespace {

constexpr int EXIT_OK = 0;
// Also returned when standard output can't be flushed, so 1 doesn't prove that a score has an
// error.
constexpr int EXIT_FOUND = 1;
constexpr int EXIT_USAGE = 2;

constexpr char USAGE[] =
    "usage: velmoc-check [--legacy] [--json] [-m0|-m1] [-Wno-NAME ...] score.mml...\n";

struct CheckRequest {
    velmoc::CheckOptions options;
    bool json = false;
    std::vector<std::string> scores;
    std::string refused; // a switch not understood, or empty
    bool help = false;   // --help: the usage text alone
};

// Reads left to right and stops at the first "--help" or refused switch, leaving what follows
// unread; of repeated "-m0" and "-m1" the last one wins.
CheckRequest readArguments(const std::vector<std::string>& args) {
    CheckRequest r;
    r.options.profile = &velmoc::VELMOC_PROFILE;
    for (bool& on : r.options.enabled) {
        on = true;
    }
    for (const std::string& a : args) {
        if (a == "--help") {
            r.help = true;
            return r;
        }
        if (a == "--legacy") {
            r.options.profile = &velmoc::LEGACY_PROFILE;
        } else if (a == "--json") {
            r.json = true;
        } else if (a == "-m0") {
            r.options.language = velmoc::Language::JAPANESE;
        } else if (a == "-m1") {
            r.options.language = velmoc::Language::ENGLISH;
        } else if (a.rfind("-Wno-", 0) == 0 &&
                   velmoc::checkNamed(a.substr(5)) != velmoc::Check::COUNT &&
                   velmoc::checkNamed(a.substr(5)) != velmoc::Check::COMPILER_ERROR) {
            // The name after the five characters of "-Wno-" picks the flag:
            // "-Wno-unused-definition" clears the one of UNUSED_DEFINITION. An unknown name, or
            // "error", fails the condition above and is refused as a switch below.
            r.options.enabled[static_cast<int>(velmoc::checkNamed(a.substr(5)))] = false;
        } else if (a.size() > 1 && a[0] == '-') {
            r.refused = a;
            return r;
        } else {
            // A lone "-" is too short to count as a switch, so it lands here as a score name.
            r.scores.push_back(a);
        }
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    // With argc 0 the start must not move past argv + argc, or the range would be invalid.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CheckRequest r = readArguments(args);
    if (r.help) {
        std::fputs(USAGE, stdout);
        return std::fflush(stdout) != 0 ? EXIT_FOUND : EXIT_OK;
    }
    if (!r.refused.empty() || r.scores.empty()) {
        if (!r.refused.empty()) {
            std::fprintf(stderr, "velmoc-check: unknown switch %s\n", r.refused.c_str());
        }
        std::fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    std::vector<velmoc::Finding> findings;
    for (const std::string& score : r.scores) {
        // Each call appends, so the findings stay grouped by score in argument order.
        velmoc::checkScore(r.options, score, findings);
    }
    const std::string text =
        r.json ? velmoc::findingsAsJson(findings) : velmoc::findingsAsText(findings);
    std::fwrite(text.data(), 1, text.size(), stdout);
    bool error = false;
    for (const velmoc::Finding& f : findings) {
        // Warnings alone leave the exit status at 0.
        error = error || f.severity == velmoc::Severity::ERROR;
    }
    // The flush stands first in the condition so that it runs even when an error was found.
    return std::fflush(stdout) != 0 || error ? EXIT_FOUND : EXIT_OK;
}
