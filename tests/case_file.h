// The end-to-end case files: their sections, the input files they describe,
// and running a program on them in a scratch folder. Shared by the case runner
// and by the test that runs every case inside one process. The format of a
// case file is described in tests/README.md ("End-to-end cases").
#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmoc::cases {

namespace fs = std::filesystem;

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
                               s.kind != "status" && s.kind != "file-size-limit" &&
                               s.kind != "memory-limit" && s.kind != "console";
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
        "args",        "program",         "file",   "dir",    "stdout",
        "stdout-full", "stdout-contains", "status", "output", "contains",
        "absent",      "file-size-limit", "fifo",   "sparse", "events",
        "link",        "memory-limit",    "console"};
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

// Where a program's standard output goes.
enum class Console {
    READ,   // a pipe that the runner reads
    CLOSED, // a pipe whose reading end is closed before the program starts
    FULL,   // /dev/full, where every write fails
};

// What a program runs under besides its arguments.
struct Conditions {
    long file_size_limit = -1; // none
    long memory_limit = -1;    // none
    Console console = Console::READ;
};

// What a case runs, with its input files written.
struct Prepared {
    std::string program = "velmoc";
    std::vector<std::string> args = {"song.mml"};
    Conditions conditions;
    int expected_status = 0;
};

inline Console consoleOf(const std::string& body) {
    const std::vector<std::string> words = splitWords(body);
    if (!words.empty() && words[0] == "closed") {
        return Console::CLOSED;
    }
    return !words.empty() && words[0] == "full" ? Console::FULL : Console::READ;
}

// The path a link section's body gives, without its line end.
inline std::string linkTargetOf(const Section& s) {
    const std::vector<std::string> words = splitWords(s.body);
    return words.empty() ? std::string() : words[0];
}

// The folder's absolute path in place of every @DIR@.
inline std::string placeDir(std::string text, const fs::path& dir) {
    const std::string scratch = fs::absolute(dir).lexically_normal().string();
    for (size_t at; (at = text.find("@DIR@")) != std::string::npos;) {
        text.replace(at, 5, scratch);
    }
    return text;
}

// Makes `dir` afresh and writes the case's input files and folders into it.
inline Prepared prepareCase(const std::vector<Section>& sections, const fs::path& dir) {
    Prepared p;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const Section& s : sections) {
        if (s.kind == "program") {
            p.program = s.name;
        } else if (s.kind == "args") {
            p.args = splitWords(placeDir(expandRepeats(s.body), dir));
        } else if (s.kind == "status") {
            p.expected_status = std::atoi(s.body.c_str());
        } else if (s.kind == "file-size-limit") {
            p.conditions.file_size_limit = std::atol(s.body.c_str());
        } else if (s.kind == "memory-limit") {
            p.conditions.memory_limit = std::atol(s.body.c_str());
        } else if (s.kind == "console") {
            p.conditions.console = consoleOf(s.body);
        } else if (s.kind == "link") {
            const fs::path path = dir / s.name;
            fs::create_directories(path.parent_path());
            fs::create_symlink(linkTargetOf(s), path);
        } else if (s.kind == "file") {
            const fs::path path = dir / s.name;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << contentOf(s);
        } else if (s.kind == "dir") {
            fs::create_directories(dir / s.name);
        } else if (s.kind == "fifo") {
            fs::create_directories((dir / s.name).parent_path());
            mkfifo((dir / s.name).c_str(), 0644);
        } else if (s.kind == "sparse") {
            const fs::path path = dir / s.name;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary).close();
            fs::resize_file(path, std::strtoull(s.body.c_str(), nullptr, 10));
        }
    }
    return p;
}

// Limits of the child, set just before it starts the program. The program
// must ignore the signals of failed writes itself: they are set back to
// their defaults here.
inline void limitChild(const Conditions& conditions) {
    std::signal(SIGXFSZ, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    if (conditions.file_size_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(conditions.file_size_limit),
                           static_cast<rlim_t>(conditions.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (conditions.memory_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(conditions.memory_limit),
                           static_cast<rlim_t>(conditions.memory_limit)};
        setrlimit(RLIMIT_AS, &limit);
    }
}

// Runs `program` in `dir` with no input, collecting standard output and
// standard error through pipes (a file-size limit applies to files only;
// with another console, standard output is not collected). Returns the exit
// status, or 128 + the signal that ended the program.
inline int runProgram(const std::string& program, const std::vector<std::string>& args,
                      const fs::path& dir, const Conditions& conditions, std::string& output,
                      std::string& errors) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        return 127;
    }
    if (conditions.console != Console::READ) {
        // Nothing reads standard output: the pipe ends at once.
        close(out_pipe[0]);
        out_pipe[0] = -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        int out_fd = out_pipe[1];
        if (conditions.console == Console::FULL) {
            out_fd = open("/dev/full", O_WRONLY);
        }
        if (chdir(dir.c_str()) != 0 || out_fd < 0 || dup2(out_fd, 1) < 0 ||
            dup2(err_pipe[1], 2) < 0) {
            _exit(127);
        }
        if (out_pipe[0] >= 0) {
            close(out_pipe[0]);
        }
        close(err_pipe[0]);
        const int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
        }
        limitChild(conditions);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&output, &errors};
    int open_fds = out_pipe[0] >= 0 ? 2 : 1;
    while (open_fds > 0) {
        if (poll(fds, 2, -1) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (pid < 0) {
        return 127;
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

} // namespace velmoc::cases
