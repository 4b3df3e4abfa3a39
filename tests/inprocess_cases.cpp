// Runs every end-to-end case of the programs twice inside this one process, the
// second time in a shuffled order, and compares what each run prints, its exit
// status and every file it leaves with what a separate process of the real
// program gives for the same case. A run that leaves anything behind for the
// next one (a setting, a table, an error) shows up as a difference.
//   inprocess_cases BIN_DIR CASES_DIR SCRATCH_DIR SEED
#include <algorithm>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/play_command_line.h"
#include "base/writer.h"
#include "tests/case_file.h"

using namespace velmoc;
using namespace velmoc::cases;

namespace {

// What a run gives: its output, its status and the files in its folder.
struct Outcome {
    std::string output;
    int status = 0;
    std::map<std::string, std::string> files; // relative path -> content ("<dir>" for folders)
};

std::string withoutDir(std::string text, const fs::path& dir) {
    const std::string scratch = fs::absolute(dir).lexically_normal().string();
    for (size_t at; (at = text.find(scratch)) != std::string::npos;) {
        text.replace(at, scratch.size(), "@DIR@");
    }
    return text;
}

// Larger files (sparse inputs) are compared by their size.
constexpr uintmax_t LARGEST_COMPARED = 64 << 20;

void takeFiles(Outcome& o, const fs::path& dir) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_directory()) {
            o.files[name] = "<dir>";
        } else if (!entry.is_regular_file()) {
            o.files[name] = "<special>"; // reading a named pipe would wait
        } else if (entry.file_size() > LARGEST_COMPARED) {
            o.files[name] = "<" + std::to_string(entry.file_size()) + " bytes>";
        } else {
            o.files[name] = withoutDir(readAll(entry.path()), dir);
        }
    }
}

Outcome inSeparateProcess(const fs::path& bin_dir, const std::vector<Section>& sections,
                          const fs::path& dir) {
    const Prepared p = prepareCase(sections, dir);
    Outcome o;
    std::string errors;
    o.status =
        runProgram((bin_dir / p.program).string(), p.args, dir, Conditions{}, o.output, errors);
    o.output = withoutDir(o.output + errors, dir);
    takeFiles(o, dir);
    return o;
}

Outcome inThisProcess(const std::vector<Section>& sections, const fs::path& dir) {
    const Prepared p = prepareCase(sections, dir);
    const fs::path home = fs::current_path();
    fs::current_path(dir);
    const Profile& profile = p.program == "velmoc-legacy" ? LEGACY_PROFILE : VELMOC_PROFILE;
    Outcome o;
    {
        Writer console(o.output);
        if (p.program == "velmoc-play") {
            o.status = runPlay(p.args, console);
        } else {
            o.status = runProgram(profile, parseCommandLine(profile, p.args), console);
        }
    }
    fs::current_path(home);
    o.output = withoutDir(o.output, dir);
    takeFiles(o, dir);
    return o;
}

// An empty text when both are the same, else what differs first.
std::string difference(const Outcome& expected, const Outcome& actual) {
    if (expected.status != actual.status) {
        return "exit status " + std::to_string(actual.status) + ", a separate process gives " +
               std::to_string(expected.status);
    }
    if (expected.output != actual.output) {
        return "standard output:\n---- separate process ----\n" + expected.output +
               "---- this process ----\n" + actual.output;
    }
    for (const auto& [name, content] : expected.files) {
        const auto found = actual.files.find(name);
        if (found == actual.files.end()) {
            return name + " is missing";
        }
        if (found->second != content) {
            return name + " differs";
        }
    }
    for (const auto& [name, content] : actual.files) {
        if (expected.files.count(name) == 0) {
            return name + " is left over";
        }
    }
    return "";
}

// Cases that limit the size of files or memory (a limit that would hold
// this whole process), or send standard output elsewhere, run in separate
// processes only; so do the checker's, which writes nothing to compare.
bool runsInProcess(const std::vector<Section>& sections) {
    for (const Section& s : sections) {
        if (s.kind == "file-size-limit" || s.kind == "memory-limit" || s.kind == "console" ||
            (s.kind == "program" && s.name == "velmoc-check")) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: inprocess_cases BIN_DIR CASES_DIR SCRATCH_DIR SEED\n";
        return 2;
    }
    const fs::path bin_dir = fs::absolute(argv[1]);
    const fs::path cases_dir = argv[2];
    const fs::path scratch = fs::absolute(argv[3]);
    std::mt19937 random(static_cast<unsigned>(std::stoul(argv[4])));

    std::vector<fs::path> case_files;
    for (const auto& entry : fs::recursive_directory_iterator(cases_dir)) {
        if (entry.path().extension() == ".case") {
            case_files.push_back(entry.path());
        }
    }
    std::sort(case_files.begin(), case_files.end());
    std::vector<std::vector<Section>> cases;
    std::vector<std::string> names;
    for (const fs::path& file : case_files) {
        std::vector<Section> sections = parseCase(file.string());
        if (runsInProcess(sections)) {
            cases.push_back(std::move(sections));
            names.push_back(fs::relative(file, cases_dir).string());
        }
    }

    fs::remove_all(scratch);
    std::vector<Outcome> expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        expected.push_back(inSeparateProcess(bin_dir, cases[i], scratch / "process"));
    }
    std::vector<size_t> order(cases.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    int passed = 0;
    int failed = 0;
    for (int round = 1; round <= 2; ++round) {
        for (size_t i : order) {
            const std::string diff =
                difference(expected[i], inThisProcess(cases[i], scratch / "here"));
            if (diff.empty()) {
                ++passed;
            } else {
                ++failed;
                std::cerr << "FAIL: " << names[i] << " (round " << round << "): " << diff << "\n";
            }
        }
        std::shuffle(order.begin(), order.end(), random);
    }
    if (failed == 0) {
        fs::remove_all(scratch);
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
