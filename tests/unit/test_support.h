// Helpers shared by the unit tests: a scratch folder of a test's own, a
// console that collects what a run prints, what a writer wrote, and command
// records made by hand.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/diagnostics.h"
#include "base/writer.h"
#include "compiler/command.h"

namespace velmoc::test {

// A fresh folder in the system temp folder, made with mkdtemp so that tests
// running at once never share a name; removed with all it holds.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmoc-unit-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ec);
        }
    }

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes `text` to `name` inside the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string p = file(name);
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

  private:
    std::filesystem::path path_;
};

// What a test's run prints: diagnostics (English, warnings shown) that write
// into `text`.
struct Console {
    Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    std::string text;
    Writer out{text};
    Diagnostics diag{out, Language::ENGLISH, true};
};

// Calls `write` with a writer and returns what it wrote.
template <class Write> std::string written(Write&& write) {
    std::string text;
    {
        Writer out(text);
        write(out);
    }
    return text;
}

// A list as text: "48/48" for a timed record of 48 counts, "151(10)" for a
// command with its values, "-" for an omitted value. `timed(code)` and
// `values(code)` tell what the program's codes carry.
template <typename Timed, typename Values>
std::string describeRecords(const RecordList& list, Timed timed, Values values) {
    std::string text;
    for (const CommandRecord& c : list) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(c.cmd);
        if (timed(c.cmd)) {
            char len[32];
            std::snprintf(len, sizeof len, "/%g", c.len);
            text += len;
        }
        const int n = values(c.cmd);
        for (int i = 0; i < n; ++i) {
            text += i == 0 ? '(' : ',';
            text += c.param[i] == PARAM_OMITTED ? "-" : std::to_string(c.param[i]);
        }
        if (n > 0) {
            text += ')';
        }
    }
    return text;
}

// A record of `line` of `file` with one value.
inline CommandRecord recordAt(const char* file, int line, int32_t code, double len = 0,
                              int32_t param = PARAM_OMITTED) {
    CommandRecord c;
    c.filename = file;
    c.line = line;
    c.cmd = code;
    c.len = len;
    c.param[0] = param;
    return c;
}

// A record of line 1 of "t.mml".
inline CommandRecord rec(int32_t code, double len = 0, int32_t a = PARAM_OMITTED,
                         int32_t b = PARAM_OMITTED) {
    CommandRecord c;
    c.filename = "t.mml";
    c.line = 1;
    c.cmd = code;
    c.len = len;
    c.param[0] = a;
    c.param[1] = b;
    return c;
}

} // namespace velmoc::test
