// Runs one end-to-end case: writes the case's input files into a fresh scratch
// folder, runs the program there and compares exit status, standard output and
// the files written with what the case expects.
//
// A case file is a list of sections, each opened by a line "=== KIND [NAME] [FLAGS]":
//   args                 the command line after the program name (blank separated);
//                        @DIR@ stands for the scratch folder's absolute path, here and
//                        in the standard output expected
//   program NAME         velmoc (default) or velmoc-legacy
//   file NAME [FLAGS]    an input file; FLAGS: escaped (\r \0 \xHH \\ \n), noeol
//                        (no final line end), expand ({N*TEXT} repeats TEXT N times)
//   dir NAME             an empty folder
//   stdout               the whole standard output after the banner
//   stdout-full          the whole standard output
//   stdout-contains      consecutive whole lines that must appear in standard output
//   status               the exit status (0 when not given)
//   output NAME          the exact content of a file written
//   contains NAME        consecutive whole lines that must appear in a file written
//   absent NAME          a file that must not exist after the run
// Text before the first section is a description.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Section {
    std::string kind;
    std::string name;
    std::vector<std::string> flags;
    std::string body;
};

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

bool hasFlag(const Section& s, const char* flag) {
    for (const std::string& f : s.flags) {
        if (f == flag) {
            return true;
        }
    }
    return false;
}

// {N*TEXT} stands for TEXT written N times.
std::string expandRepeats(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            const size_t star = text.find('*', i);
            const size_t close = text.find('}', i);
            if (star != std::string::npos && close != std::string::npos && star < close &&
                star > i + 1 && text.find_first_not_of("0123456789", i + 1) == star) {
                const long n = std::strtol(text.substr(i + 1, star - i - 1).c_str(), nullptr, 10);
                const std::string unit = text.substr(star + 1, close - star - 1);
                for (long k = 0; k < n; ++k) {
                    out += unit;
                }
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r') {
            out += '\r';
        } else if (c == 'n') {
            out += '\n';
        } else if (c == 't') {
            out += '\t';
        } else if (c == '0') {
            out += '\0';
        } else if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string contentOf(const Section& s) {
    std::string body = s.body;
    if (hasFlag(s, "noeol") && !body.empty() && body.back() == '\n') {
        body.pop_back();
    }
    if (hasFlag(s, "expand")) {
        body = expandRepeats(body);
    }
    if (hasFlag(s, "escaped")) {
        body = unescape(body);
    }
    return body;
}

std::vector<Section> parseCase(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Section> sections;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("=== ", 0) == 0) {
            std::vector<std::string> words = splitWords(line.substr(4));
            Section s;
            if (!words.empty()) {
                s.kind = words[0];
            }
            // Sections about standard output and the command line have no name.
            const bool named = s.kind != "stdout" && s.kind != "stdout-full" &&
                               s.kind != "stdout-contains" && s.kind != "args" &&
                               s.kind != "status";
            const size_t first_flag = named ? 2 : 1;
            if (named && words.size() > 1) {
                s.name = expandRepeats(words[1]);
            }
            if (words.size() > first_flag) {
                s.flags.assign(words.begin() + static_cast<long>(first_flag), words.end());
            }
            sections.push_back(s);
        } else if (!sections.empty()) {
            sections.back().body += line + "\n";
        }
    }
    return sections;
}

// A misspelt section or flag would otherwise be skipped and the case pass
// without checking what it meant to.
std::string unknownPartOf(const std::vector<Section>& sections) {
    static const std::vector<std::string> kinds = {
        "args",   "program", "file",     "dir",   "stdout", "stdout-full", "stdout-contains",
        "status", "output",  "contains", "absent"};
    static const std::vector<std::string> flags = {"escaped", "noeol", "expand"};
    auto known = [](const std::vector<std::string>& list, const std::string& word) {
        for (const std::string& w : list) {
            if (w == word) {
                return true;
            }
        }
        return false;
    };
    for (const Section& s : sections) {
        if (!known(kinds, s.kind)) {
            return "section '" + s.kind + "'";
        }
        for (const std::string& f : s.flags) {
            if (!known(flags, f)) {
                return "flag '" + f + "' of section '" + s.kind + "'";
            }
        }
    }
    return "";
}

// Whether `block` (whole lines, ending in a line end) stands in `text` from
// the start of a line.
bool containsLines(const std::string& text, const std::string& block) {
    return ("\n" + text).find("\n" + block) != std::string::npos;
}

std::string readAll(const fs::path& path, bool* ok = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (ok != nullptr) {
        *ok = static_cast<bool>(in);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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

// The program writes nothing to standard error: whatever arrives there (a
// sanitizer report, say) fails the case, whatever the exit status was.
int runProgram(const std::string& program, const std::vector<std::string>& args,
               const fs::path& dir, std::string& output, std::string& errors) {
    const fs::path out_path = dir.parent_path() / (dir.filename().string() + ".stdout");
    const fs::path err_path = dir.parent_path() / (dir.filename().string() + ".stderr");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0 || err_fd < 0 || dup2(err_fd, 2) < 0) {
            _exit(127);
        }
        const int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    output = readAll(out_path);
    errors = readAll(err_path);
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

const char* bannerOf(const std::string& program) {
    if (program == "velmoc-legacy") {
        return "velmoc-legacy version 1.0.0\n";
    }
    return "velmoc version 1.0.0\n"
           "patches FDS enable patch([OK]), 4-46, 4-356, 5-17, 5-95, 5-313, 5-658\n"
           "ostrel VRC6/MMC5/FME7 enable version release 7a (compiled at Jan 16 2006)\n";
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

    const std::string scratch = fs::absolute(dir).lexically_normal().string();
    auto placeDir = [&scratch](std::string text) {
        for (size_t at; (at = text.find("@DIR@")) != std::string::npos;) {
            text.replace(at, 5, scratch);
        }
        return text;
    };
    std::string program = "velmoc";
    std::vector<std::string> args = {"song.mml"};
    int expected_status = 0;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const Section& s : sections) {
        if (s.kind == "program") {
            program = s.name;
        } else if (s.kind == "args") {
            args = splitWords(placeDir(expandRepeats(s.body)));
        } else if (s.kind == "status") {
            expected_status = std::atoi(s.body.c_str());
        } else if (s.kind == "file") {
            const fs::path p = dir / s.name;
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << contentOf(s);
        } else if (s.kind == "dir") {
            fs::create_directories(dir / s.name);
        }
    }

    std::string output;
    std::string errors;
    const int status = runProgram((bin_dir / program).string(), args, dir, output, errors);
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
        fs::remove(dir.parent_path() / (dir.filename().string() + ".stdout"), ec);
        fs::remove(dir.parent_path() / (dir.filename().string() + ".stderr"), ec);
        std::cout << "ok\n";
    }
    return failures == 0 ? 0 : 1;
}
