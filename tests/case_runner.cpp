// Runs one end-to-end case (the format is described in tests/case_file.h):
// writes the case's input files into a fresh scratch folder, runs the program
// there and compares exit status, standard output and the files written with
// what the case expects. A case that cannot run in this build (a memory limit
// under the sanitizers) exits with SKIPPED.
#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/asm_check.h"
#include "tests/bytecode_events.h"
#include "tests/case_file.h"

using namespace velmoc;
using namespace velmoc::cases;

namespace {

// Walks both texts in step and reports the first line where they part, then prints the whole
// actual text. Call it only with texts that differ: getline drops the newline, so "a\n" against
// "a" reaches both ends with no unequal line, and that case is reported as line ends.
void showDifference(const std::string& what, const std::string& expected,
                    const std::string& actual) {
    std::istringstream e(expected), a(actual);
    std::string el, al;
    for (int n = 1;; ++n) {
        const bool he = static_cast<bool>(std::getline(e, el));
        const bool ha = static_cast<bool>(std::getline(a, al));
        if (!he && !ha) {
            std::cerr << what << ": differs in line ends only\n";
            break;
        }
        if (he != ha || el != al) {
            std::cerr << what << ": first difference at line " << n
                      << "\n  expected: " << (he ? "'" + el + "'" : "(end)")
                      << "\n  actual:   " << (ha ? "'" + al + "'" : "(end)") << "\n";
            break;
        }
    }
    std::cerr << "---- actual " << what << " ----\n" << actual << "---- end ----\n";
}

const char* bannerOf(const std::string& program) {
    if (program == "velmoc-legacy") {
        return "velmoc-legacy version 1.0.0\n";
    }
    if (program == "velmoc-check") {
        return ""; // the checker prints its findings alone
    }
    return "velmoc version 1.0.0\n"
           "patches FDS enable patch([OK]), 4-46, 4-356, 5-17, 5-95, 5-313, 5-658\n"
           "ostrel VRC6/MMC5/FME7 enable version release 7a (compiled at Jan 16 2006)\n";
}

// Every regular file in the scratch folder that the case did not give as an
// input, in the order the assembler reads them: the song data file, which
// continues in the banks the tone/envelope file left, comes last.
std::vector<asmcheck::AsmFile> filesWritten(const std::vector<Section>& sections,
                                            const fs::path& dir) {
    // Both these names and the ones found on disk are normalized, so an input given as "./a.mml"
    // still matches "a.mml" from the directory walk.
    std::set<fs::path> inputs;
    for (const Section& s : sections) {
        if (s.kind == "file" || s.kind == "sparse") {
            inputs.insert(fs::path(s.name).lexically_normal());
        }
    }
    std::vector<asmcheck::AsmFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const fs::path name = fs::relative(entry.path(), dir).lexically_normal();
        if (entry.is_regular_file() && inputs.count(name) == 0) {
            files.push_back({name.string(), readAll(entry.path())});
        }
    }
    auto isSongData = [](const asmcheck::AsmFile& f) {
        return cases::containsLines(f.text, "sound_data_table:\n");
    };
    // The comparison puts a file without the song table before one with it and treats all other
    // pairs as equal. The stable sort then leaves those in the order the directory walk gave.
    std::stable_sort(files.begin(), files.end(),
                     [&isSongData](const asmcheck::AsmFile& a, const asmcheck::AsmFile& b) {
                         return !isSongData(a) && isSongData(b);
                     });
    return files;
}

// The song data file among the files written: the one with the track table.
const asmcheck::AsmFile* songDataOf(const std::vector<asmcheck::AsmFile>& files) {
    for (const asmcheck::AsmFile& f : files) {
        if (cases::containsLines(f.text, "sound_data_table:\n")) {
            return &f;
        }
    }
    return nullptr;
}

// The events of the track an "events" section names, or what keeps them
// from being read.
std::string eventsOf(const Section& s, const std::string& program,
                     const std::vector<asmcheck::AsmFile>& files) {
    const asmcheck::AsmFile* song_data = songDataOf(files);
    if (song_data == nullptr) {
        return "(no song data file was written)\n";
    }
    if (s.name.size() != 1) {
        return "('" + s.name + "' is not a track letter)\n";
    }
    const auto driver =
        program == "velmoc-legacy" ? bytecode::Driver::Legacy : bytecode::Driver::Velmoc;
    const std::vector<std::string> events = bytecode::trackEvents(
        song_data->text, driver, s.name[0], bytecode::labelPrefix(driver, song_data->name));
    return bytecode::joined(events, "\n") + "\n";
}

// The exit status of a skipped case, as CTest's SKIP_RETURN_CODE names it.
constexpr int SKIPPED = 77;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// What every run must leave: no temporary file of an output anywhere, and
// every link the case made still the same link.
std::vector<std::string> leftovers(const std::vector<Section>& sections, const fs::path& dir) {
    std::vector<std::string> problems;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(".velmoc-", 0) == 0) {
            problems.push_back("temporary file left: " + fs::relative(entry.path(), dir).string());
        }
    }
    for (const Section& s : sections) {
        if (s.kind != "link") {
            continue;
        }
        std::error_code ec;
        const fs::path path = dir / s.name;
        if (!fs::is_symlink(fs::symlink_status(path, ec)) ||
            fs::read_symlink(path, ec).string() != linkTargetOf(s)) {
            problems.push_back(s.name + " is no longer the link to " + linkTargetOf(s));
        }
    }
    return problems;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: case_runner BIN_DIR CASE_FILE SCRATCH_DIR\n";
        return 2;
    }
    const fs::path bin_dir = argv[1];
    const std::string case_file = argv[2];
    const fs::path dir = argv[3];
    const std::vector<Section> sections = parseCase(case_file);
    if (const std::string unknown = unknownPartOf(sections); !unknown.empty()) {
        std::cerr << "FAIL: unknown " << unknown << " in " << case_file << "\n";
        return 1;
    }

    for (const Section& s : sections) {
        if (s.kind == "memory-limit" && SANITIZED) {
            std::cout << "skipped: the sanitizers need more address space than the case allows\n";
            return SKIPPED;
        }
    }
    const Prepared prepared = prepareCase(sections, dir);
    const std::string& program = prepared.program;
    const int expected_status = prepared.expected_status;
    auto placeDir = [&dir](const std::string& text) { return cases::placeDir(text, dir); };

    std::string output;
    std::string errors;
    const int status = runProgram((bin_dir / program).string(), prepared.args, dir,
                                  prepared.conditions, output, errors);
    int failures = 0;
    auto fail = [&failures](const std::string& text) {
        std::cerr << "FAIL: " << text << "\n";
        ++failures;
    };
    if (!errors.empty()) {
        fail("standard error is not empty:\n" + errors);
    }
    if (status != expected_status) {
        fail("exit status " + std::to_string(status) + ", expected " +
             std::to_string(expected_status));
    }
    for (const std::string& problem : leftovers(sections, dir)) {
        fail(problem);
    }
    if (status == 0) {
        // Output that the assembler would refuse fails the case, whatever
        // the case looks at.
        for (const std::string& problem : asmcheck::checkProgram(filesWritten(sections, dir))) {
            fail("assembler text: " + problem);
        }
    }
    for (const Section& s : sections) {
        if (s.kind == "stdout" || s.kind == "stdout-full") {
            std::string expected = placeDir(contentOf(s));
            if (s.kind == "stdout") {
                expected = bannerOf(program) + expected;
            }
            if (output != expected) {
                fail("standard output");
                showDifference("standard output", expected, output);
            }
        } else if (s.kind == "stdout-contains") {
            if (!containsLines(output, placeDir(contentOf(s)))) {
                fail("standard output lacks:\n" + contentOf(s));
                std::cerr << "---- actual standard output ----\n" << output << "---- end ----\n";
            }
        } else if (s.kind == "output" || s.kind == "contains") {
            bool ok = false;
            const std::string actual = readAll(dir / s.name, &ok);
            if (!ok) {
                fail(s.name + " was not written");
            } else if (s.kind == "output" && actual != contentOf(s)) {
                fail(s.name + " differs");
                showDifference(s.name, contentOf(s), actual);
            } else if (s.kind == "contains" && !containsLines(actual, contentOf(s))) {
                fail(s.name + " lacks:\n" + contentOf(s));
                std::cerr << "---- actual " << s.name << " ----\n" << actual << "---- end ----\n";
            }
        } else if (s.kind == "events") {
            const std::string actual = eventsOf(s, program, filesWritten(sections, dir));
            if (actual != s.body) {
                fail("events of track " + s.name + " differ");
                showDifference("events of track " + s.name, s.body, actual);
            }
        } else if (s.kind == "absent") {
            if (fs::exists(dir / s.name)) {
                fail(s.name + " exists");
            }
        }
    }
    if (failures == 0) {
        // A passing case leaves nothing behind; a failing one keeps its folder to look at.
        std::error_code ec;
        fs::remove_all(dir, ec);
        std::cout << "ok\n";
    }
    return failures == 0 ? 0 : 1;
}
