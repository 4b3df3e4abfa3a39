// The harness of both fuzz targets: the bytes of one input become a command
// line and the files of a run, the program runs on them inside this process
// in a scratch folder of the process's own, and the run is judged by its exit
// status, the files it left and the counts of its diagnostics (the run's own
// record of them, never its console text). A failed check prints what failed
// and aborts, so that the fuzzer keeps the input.
//
// Framing of an input: its first two bytes choose the command line (a
// shorter input counts the missing ones as 0):
//   byte 0: bit 0 "-i", bit 1 "-n", bit 2 "-m0", bit 3 "-w"; bit 4 gives
//           every output name earlier bytes before the run ("; earlier NAME");
//   byte 1: modulo 1 + 2 × the spellings of SPELLINGS: 0 no name; 1 to S a
//           second file name, S + 1 to 2S "-o" with that spelling.
// The spellings name files inside the scratch folder only: another output,
// the same with "./" before it, the score, an included score, a sample, the
// link "s.h" to "effect.h" that every run finds there, a new name and one in
// a folder that does not exist. The rest of the input is cut by the line
// "--8<--" into parts: the score song.mml; the file inc.mml (for "#INCLUDE
// inc.mml"); the sample s.dmc (for "@DPCM0 = { s.dmc }" or "@XPCM0 = {
// s.dmc }"). An input without the line is the score alone.
//
// The checks after each run:
//   - the exit status is 0 or 1; 0 exactly when the run reported no error,
//     reached its outputs and kept them all;
//   - the inputs and the link are as they were, and so is every earlier
//     file that is no output of the run;
//   - no file is left but those and the run's outputs (no temporary file);
//   - a name that two outputs share, or an output that names a file the run
//     read, is refused before any output is reached;
//   - a run that stopped before its outputs changed none of them; after
//     success every output holds new bytes that pass the assembler text
//     checker of tests/asm_check.h; after an output could not be created
//     the outputs before it are new and whole and the rest unchanged; after
//     any other failure velmoc keeps only a new define.inc and velmoc-legacy
//     nothing (with "-n" its tone/envelope file is no output at all).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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
constexpr size_t HEADER_SIZE = 2;

// The link every run finds in its folder.
inline constexpr const char* LINK_NAME = "s.h";
inline constexpr const char* LINK_TARGET = "effect.h";
// The folder the last spelling names, which never exists.
inline constexpr const char* MISSING_FOLDER = "nodir";

inline const char* const SPELLINGS[] = {"song.h",     "./song.h",     "effect.h", "./effect.h",
                                        "define.inc", "./define.inc", "song.mml", "./song.mml",
                                        "inc.mml",    "s.dmc",        "s.h",      "./s.h",
                                        "out.h",      "nodir/out.h"};
constexpr size_t SPELLING_COUNT = sizeof SPELLINGS / sizeof SPELLINGS[0];

// The names that may hold earlier bytes before a run.
inline const char* const EARLIER_NAMES[] = {"effect.h", "song.h", "define.inc", "out.h"};

enum HeaderBit : uint8_t {
    INCLUDE_LINE = 1,   // -i
    NO_TONE_FILE = 2,   // -n
    JAPANESE = 4,       // -m0
    NO_WARNINGS = 8,    // -w
    EARLIER_FILES = 16, // the output names hold earlier bytes
};

// What the first bytes of an input ask for.
struct CommandChoice {
    uint8_t switches = 0;
    enum class Name { NONE, SECOND, TONE_FILE } name = Name::NONE;
    std::string spelling;

    std::vector<std::string> arguments() const {
        std::vector<std::string> args;
        if ((switches & INCLUDE_LINE) != 0) {
            args.emplace_back("-i");
        }
        if ((switches & NO_TONE_FILE) != 0) {
            args.emplace_back("-n");
        }
        if ((switches & JAPANESE) != 0) {
            args.emplace_back("-m0");
        }
        if ((switches & NO_WARNINGS) != 0) {
            args.emplace_back("-w");
        }
        if (name == Name::TONE_FILE) {
            args.push_back("-o" + spelling);
        }
        args.emplace_back("song.mml");
        if (name == Name::SECOND) {
            args.push_back(spelling);
        }
        return args;
    }
    std::string describe() const {
        std::string text;
        for (const std::string& a : arguments()) {
            text += (text.empty() ? "" : " ") + a;
        }
        return text + ((switches & EARLIER_FILES) != 0 ? " (earlier files)" : "");
    }
};

inline CommandChoice choiceOf(std::string_view header) {
    CommandChoice c;
    c.switches = header.size() > 0 ? static_cast<uint8_t>(header[0]) : 0;
    const size_t n =
        header.size() > 1 ? static_cast<uint8_t>(header[1]) % (1 + 2 * SPELLING_COUNT) : 0;
    if (n >= 1 && n <= SPELLING_COUNT) {
        c.name = CommandChoice::Name::SECOND;
        c.spelling = SPELLINGS[n - 1];
    } else if (n > SPELLING_COUNT) {
        c.name = CommandChoice::Name::TONE_FILE;
        c.spelling = SPELLINGS[n - 1 - SPELLING_COUNT];
    }
    return c;
}

// The header of an input that runs `args` (switches only; names are left out).
inline std::string headerOf(const std::vector<std::string>& args) {
    uint8_t switches = 0;
    for (const std::string& a : args) {
        if (a.size() < 2 || (a[0] != '-' && a[0] != '/')) {
            continue;
        }
        const char letter = static_cast<char>(a[1] | 0x20);
        switches |= letter == 'i' ? INCLUDE_LINE : 0;
        switches |= letter == 'n' ? NO_TONE_FILE : 0;
        switches |= letter == 'w' ? NO_WARNINGS : 0;
        switches |= a.size() == 3 && letter == 'm' && a[2] == '0' ? JAPANESE : 0;
    }
    return std::string{static_cast<char>(switches), '\0'};
}

// The parts of an input's framed files, at most INPUT_COUNT; the last takes the rest.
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

// The files of one input framed from their parts (the reverse of partsOf).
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
    bool writes_driver_config;
};

inline const Target& velmocTarget() {
    static const Target target{VELMOC_PROFILE, "velmoc", true};
    return target;
}

inline const Target& legacyTarget() {
    static const Target target{LEGACY_PROFILE, "velmoc-legacy", false};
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

// The file a spelling stands for inside the scratch folder.
inline std::string fileOf(std::string spelling) {
    if (spelling.rfind("./", 0) == 0) {
        spelling.erase(0, 2);
    }
    return spelling == LINK_NAME ? LINK_TARGET : spelling;
}

inline std::string earlierBytes(const std::string& name) {
    return "; earlier " + name + "\n";
}

// One run of a target: what it was given and what it did.
struct Run {
    const Target& target;
    CommandChoice choice;
    std::vector<std::string> parts;
    std::map<std::string, std::string> before; // every regular file before the run
    std::vector<std::string> outputs;          // the files of the outputs, in writing order
    std::string console;
    int status = 0;
    CompileRecord record;

    [[noreturn]] void fail(const std::string& what) const {
        std::fprintf(
            stderr,
            "%s: failed check: %s\n  command line: %s\n  errors %ld, warnings %ld, %s%s\n"
            "---- output ----\n%s---- end ----\n",
            target.name, what.c_str(), choice.describe().c_str(), record.errors, record.warnings,
            record.stopped_before_outputs ? "stopped before its outputs" : "reached its outputs",
            record.out_of_memory ? ", out of memory" : "", console.c_str());
        std::abort();
    }
    bool isOutput(const std::string& name) const {
        for (const std::string& o : outputs) {
            if (o == name) {
                return true;
            }
        }
        return false;
    }
    bool wasRead(const std::string& name) const {
        for (const std::string& r : record.read.names) {
            if (fileOf(r) == name) {
                return true;
            }
        }
        return false;
    }
    // The file's bytes, or nothing when there is none.
    std::optional<std::string> now(const std::string& name) const {
        const fs::path path = scratchFolder() / name;
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
            return std::nullopt;
        }
        return readFile(path);
    }
    std::optional<std::string> earlier(const std::string& name) const {
        const auto found = before.find(name);
        return found == before.end() ? std::nullopt : std::optional(found->second);
    }
};

// The outputs of the command line, named as files of the folder, in the
// order they are written.
inline std::vector<std::string> outputsOf(const Target& target, const CommandChoice& c) {
    const bool named = c.name == CommandChoice::Name::TONE_FILE;
    const bool second = c.name == CommandChoice::Name::SECOND;
    std::vector<std::string> outputs;
    if (!target.profile.honours_no_tone_file || (c.switches & NO_TONE_FILE) == 0) {
        outputs.push_back(named ? fileOf(c.spelling) : "effect.h");
    }
    outputs.push_back(second ? fileOf(c.spelling) : "song.h");
    if (target.writes_driver_config) {
        outputs.emplace_back("define.inc");
    }
    return outputs;
}

inline bool sharesAName(const std::vector<std::string>& outputs) {
    return std::set<std::string>(outputs.begin(), outputs.end()).size() != outputs.size();
}

// The folder as the run finds it: the framed files, the link and, when
// asked for, earlier bytes under the names of outputs.
inline void prepareFolder(Run& run) {
    const fs::path& dir = scratchFolder();
    for (const auto& entry : fs::directory_iterator(dir)) {
        fs::remove_all(entry.path());
    }
    for (size_t i = 0; i < run.parts.size(); ++i) {
        std::ofstream(dir / INPUT_NAMES[i], std::ios::binary) << run.parts[i];
    }
    fs::create_symlink(LINK_TARGET, dir / LINK_NAME);
    if ((run.choice.switches & EARLIER_FILES) != 0) {
        for (const char* name : EARLIER_NAMES) {
            std::ofstream(dir / name, std::ios::binary) << earlierBytes(name);
        }
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            const std::string name = entry.path().filename().string();
            run.before[name] = readFile(entry.path());
        }
    }
}

inline void checkFilesLeft(const Run& run) {
    const fs::path& dir = scratchFolder();
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(dir / LINK_NAME, ec)) ||
        fs::read_symlink(dir / LINK_NAME, ec) != LINK_TARGET) {
        run.fail(std::string("the link ") + LINK_NAME + " was changed");
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == LINK_NAME) {
            continue;
        }
        if (!entry.is_regular_file() || entry.is_symlink()) {
            run.fail("the run left " + name + ", which is no regular file");
        }
        if (!run.isOutput(name) && run.earlier(name) == std::nullopt) {
            run.fail("the run left " + name);
        }
    }
    // Whatever is no output of the run is as it was.
    for (const auto& [name, bytes] : run.before) {
        if (!run.isOutput(name) && run.now(name) != bytes) {
            run.fail(name + " is no output of the run but was changed");
        }
    }
}

inline void checkUnchanged(const Run& run, const std::string& name, const std::string& when) {
    if (run.now(name) != run.earlier(name)) {
        run.fail(when + ", yet " + name + " was changed");
    }
}

inline void checkNew(const Run& run, const std::string& name, const std::string& when) {
    const std::optional<std::string> bytes = run.now(name);
    if (bytes == std::nullopt) {
        run.fail(when + ", yet " + name + " is missing");
    }
    if (bytes == std::optional(earlierBytes(name))) {
        run.fail(when + ", yet " + name + " holds its earlier bytes");
    }
}

inline void checkAssemblerText(const Run& run) {
    // The assembler reads the driver configuration first, then the
    // tone/envelope file, then the song data file.
    std::vector<asmcheck::AsmFile> files;
    if (run.target.writes_driver_config) {
        files.push_back({run.outputs.back(), *run.now(run.outputs.back())});
    }
    for (size_t i = 0; i + (run.target.writes_driver_config ? 1 : 0) < run.outputs.size(); ++i) {
        files.push_back({run.outputs[i], *run.now(run.outputs[i])});
    }
    const std::vector<std::string> problems = asmcheck::checkProgram(files);
    if (!problems.empty()) {
        std::string all;
        for (const std::string& p : problems) {
            all += "\n  " + p;
        }
        run.fail("assembler text:" + all);
    }
}

// The outputs after a run that reached them and failed.
inline void checkFailureTable(const Run& run) {
    // An output that cannot be created stops the run there: the outputs
    // before it stay, new and whole; it and those after it are unchanged.
    for (size_t i = 0; i < run.outputs.size(); ++i) {
        if (run.outputs[i].rfind(std::string(MISSING_FOLDER) + "/", 0) != 0) {
            continue;
        }
        for (size_t j = 0; j < run.outputs.size(); ++j) {
            if (j < i) {
                checkNew(run, run.outputs[j], "an output after it could not be created");
            } else {
                checkUnchanged(run, run.outputs[j], "it could not be created");
            }
        }
        return;
    }
    for (size_t i = 0; i < run.outputs.size(); ++i) {
        const std::string& name = run.outputs[i];
        const bool driver_config = run.target.writes_driver_config && i + 1 == run.outputs.size();
        if (driver_config) {
            checkNew(run, name, "velmoc keeps define.inc after a failure");
        } else if (run.now(name) != std::nullopt) {
            run.fail("a run that failed left " + name);
        }
    }
}

inline void judge(const Run& run) {
    const CompileRecord& r = run.record;
    if (run.status != 0 && run.status != 1) {
        run.fail("exit status " + std::to_string(run.status));
    }
    for (size_t i = 0; i < run.parts.size(); ++i) {
        const std::string name = INPUT_NAMES[i];
        if (!run.isOutput(name) && run.now(name) != run.parts[i]) {
            run.fail("input " + name + " was changed");
        }
        if (run.isOutput(name) && run.wasRead(name) && !r.stopped_before_outputs) {
            run.fail("the run read " + name + " and still wrote it");
        }
    }
    checkFilesLeft(run);
    if (sharesAName(run.outputs) && !r.stopped_before_outputs) {
        run.fail("two outputs share a name, yet the run reached its outputs");
    }
    if (run.status == 0) {
        if (r.errors != 0 || r.stopped_before_outputs || r.out_of_memory) {
            run.fail("exit status 0 after an error, a stop or a want of memory");
        }
        for (const std::string& name : run.outputs) {
            checkNew(run, name, "the run succeeded");
        }
        checkAssemblerText(run);
        return;
    }
    if (r.stopped_before_outputs) {
        for (const std::string& name : run.outputs) {
            checkUnchanged(run, name, "the run stopped before its outputs");
        }
        return;
    }
    bool creation_fails = false;
    for (const std::string& name : run.outputs) {
        creation_fails = creation_fails || name.rfind(std::string(MISSING_FOLDER) + "/", 0) == 0;
    }
    if (r.errors == 0 && !r.out_of_memory && !creation_fails) {
        run.fail("exit status 1, yet the run reported no error and wrote what it could");
    }
    checkFailureTable(run);
}

// Runs `target` on one input and checks what it leaves.
inline void runInput(const Target& target, const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view header = bytes.substr(0, std::min(size, HEADER_SIZE));
    Run run{target, choiceOf(header), partsOf(bytes.substr(header.size())), {}, {}, {}, 0, {}};
    run.outputs = outputsOf(target, run.choice);
    prepareFolder(run);

    const fs::path home = fs::current_path();
    fs::current_path(scratchFolder());
    {
        Writer out(run.console);
        run.status =
            runProgram(target.profile, parseCommandLine(target.profile, run.choice.arguments()),
                       out, &run.record);
    }
    fs::current_path(home);
    judge(run);
}

} // namespace velmoc::fuzz
