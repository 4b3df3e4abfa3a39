// The harness of both fuzz targets: the bytes of one input become the files
// of a run, the program runs on them inside this process in a scratch folder
// of the process's own, and what the run leaves is checked. A failed check
// prints what failed and aborts, so that the fuzzer keeps the input.
//
// Framing of an input: the line "--8<--" cuts it into parts. The first part is
// the score song.mml; the second, when present, the file inc.mml (for
// "#INCLUDE inc.mml"); the third the sample s.dmc (for "@DPCM0 = { s.dmc }" or
// "@XPCM0 = { s.dmc }"). An input without the line is the score alone.
//
// The checks after each run:
//   - the exit status is 0 or 1, and the inputs are as they were written;
//   - no file is left but the inputs and the program's outputs;
//   - after success every output exists and the outputs pass the assembler
//     text checker of tests/asm_check.h;
//   - after failure velmoc leaves define.inc alone, or nothing when it
//     refused an output name before writing; velmoc-legacy leaves nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "base/writer.h"
#include "tests/asm_check.h"

namespace velmoc::fuzz {

namespace fs = std::filesystem;

inline constexpr std::string_view CUT = "\n--8<--\n";
inline const char* const INPUT_NAMES[] = {"song.mml", "inc.mml", "s.dmc"};
constexpr size_t INPUT_COUNT = 3;

// The parts of an input, at most INPUT_COUNT; the last takes the rest.
inline std::vector<std::string> partsOf(std::string_view data) {
    std::vector<std::string> parts;
    while (parts.size() + 1 < INPUT_COUNT) {
        const size_t cut = data.find(CUT);
        if (cut == std::string_view::npos) {
            break;
        }
        parts.emplace_back(data.substr(0, cut));
        data.remove_prefix(cut + CUT.size());
    }
    parts.emplace_back(data);
    return parts;
}

// One input framed from its parts (the reverse of partsOf).
inline std::string framed(const std::vector<std::string>& parts) {
    std::string data;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            data += CUT;
        }
        data += parts[i];
    }
    return data;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Target {
    const Profile& profile;
    const char* name;
    std::vector<std::string> outputs; // in the order the assembler reads them
    // The texts of a run that stopped before writing anything.
    std::vector<std::string> stops_before_writing;
};

// Whether `line` (without its line end) holds `text`, whose line ends tie it
// to the start or the end of a line.
inline bool lineHas(std::string_view line, std::string_view text) {
    const bool at_start = !text.empty() && text.front() == '\n';
    if (at_start) {
        text.remove_prefix(1);
    }
    const bool at_end = !text.empty() && text.back() == '\n';
    if (at_end) {
        text.remove_suffix(1);
    }
    if (at_start && at_end) {
        return line == text;
    }
    if (at_start) {
        return line.substr(0, text.size()) == text;
    }
    if (at_end) {
        return line.size() >= text.size() && line.substr(line.size() - text.size()) == text;
    }
    return line.find(text) != std::string_view::npos;
}

inline const Target& velmocTarget() {
    static const Target target{VELMOC_PROFILE,
                               "velmoc",
                               {"define.inc", "effect.h", "song.h"},
                               {// the score cannot be read
                                "\nsong.mml : Can't open file\n", "\nsong.mml : Out of memory\n",
                                "\nsong.mml : Illegal charcter '\\0' found",
                                "\nsong.mml : File was read exceeding allocated memory\n",
                                "\nsong.mml : ungetc failed\n",
                                // an output would overwrite an input
                                " : Output file is the same as an input file\n"}};
    return target;
}

inline const Target& legacyTarget() {
    static const Target target{LEGACY_PROFILE, "velmoc-legacy", {"effect.h", "song.h"}, {}};
    return target;
}

// The scratch folder of this process, made on first use in $TMPDIR (or /tmp)
// and removed at exit, with $TMPDIR itself when this process made it.
inline const fs::path& scratchFolder() {
    // Never destroyed: the removal at exit needs it.
    static const fs::path* folder = nullptr;
    static bool made_parent = false;
    if (folder == nullptr) {
        const char* tmp = std::getenv("TMPDIR");
        const fs::path parent = tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : "/tmp";
        made_parent = fs::create_directories(parent);
        std::string pattern = (parent / "velmoc-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder = new fs::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(*folder, ignored);
            if (made_parent) {
                fs::remove(folder->parent_path(), ignored);
            }
        });
    }
    return *folder;
}

[[noreturn]] inline void failCheck(const Target& target, const std::string& what,
                                   const std::string& console) {
    std::fprintf(stderr, "%s: failed check: %s\n---- output ----\n%s---- end ----\n", target.name,
                 what.c_str(), console.c_str());
    std::abort();
}

inline bool isOutput(const Target& target, const std::string& name) {
    for (const std::string& o : target.outputs) {
        if (o == name) {
            return true;
        }
    }
    return false;
}

// Runs `target` on one input and checks what it leaves.
inline void runInput(const Target& target, const uint8_t* data, size_t size) {
    const fs::path& dir = scratchFolder();
    for (const auto& entry : fs::directory_iterator(dir)) {
        fs::remove_all(entry.path());
    }
    const std::vector<std::string> parts =
        partsOf(std::string_view(reinterpret_cast<const char*>(data), size));
    for (size_t i = 0; i < parts.size(); ++i) {
        std::ofstream(dir / INPUT_NAMES[i], std::ios::binary) << parts[i];
    }

    const fs::path home = fs::current_path();
    fs::current_path(dir);
    std::string console;
    int status = 0;
    {
        Writer out(console);
        status = runProgram(target.profile, parseCommandLine(target.profile, {"song.mml"}), out);
    }
    fs::current_path(home);

    if (status != 0 && status != 1) {
        failCheck(target, "exit status " + std::to_string(status), console);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (readFile(dir / INPUT_NAMES[i]) != parts[i]) {
            failCheck(target, std::string("input ") + INPUT_NAMES[i] + " was changed", console);
        }
    }
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        bool input = false;
        for (size_t i = 0; i < parts.size(); ++i) {
            input = input || name == INPUT_NAMES[i];
        }
        if (input) {
            continue;
        }
        if (!isOutput(target, name) || !entry.is_regular_file()) {
            failCheck(target, "the run left " + name, console);
        }
        left.insert(name);
    }

    if (status == 0) {
        std::vector<asmcheck::AsmFile> files;
        for (const std::string& name : target.outputs) {
            if (left.count(name) == 0) {
                failCheck(target, "a run that succeeded did not write " + name, console);
            }
            files.push_back({name, readFile(dir / name)});
        }
        const std::vector<std::string> problems = asmcheck::checkProgram(files);
        if (!problems.empty()) {
            std::string all;
            for (const std::string& p : problems) {
                all += "\n  " + p;
            }
            failCheck(target, "assembler text:" + all, console);
        }
        return;
    }
    // velmoc keeps its driver configuration after errors; a run that stopped
    // before writing leaves nothing. Those texts are never numbered reports,
    // of which a run may print a million: only the other lines are searched.
    bool stopped = false;
    for (size_t at = 0; at < console.size() && !stopped;) {
        size_t end = console.find('\n', at);
        end = end == std::string::npos ? console.size() : end;
        const std::string_view line(console.data() + at, end - at);
        if (line.rfind("Error  : ", 0) != 0 && line.rfind("Warning: ", 0) != 0) {
            for (const std::string& text : target.stops_before_writing) {
                stopped = stopped || lineHas(line, text);
            }
        }
        at = end + 1;
    }
    const bool keeps_configuration = isOutput(target, "define.inc") && !stopped;
    for (const std::string& name : left) {
        if (!(keeps_configuration && name == "define.inc")) {
            failCheck(target, "a run that failed left " + name, console);
        }
    }
    if (keeps_configuration && left.count("define.inc") == 0) {
        failCheck(target, "a run that failed did not keep define.inc", console);
    }
}

} // namespace velmoc::fuzz
