// A compilation killed at any moment leaves each output name holding, whole,
// either its earlier bytes or its new ones; at most temporary files of the
// run remain beside them. A large generated score is compiled once to learn
// the new bytes and how long a run takes, then again and again, each time
// from the earlier bytes and killed with SIGKILL at another moment of that
// span.
//   kill_test VELMOC GEN_SCORE SCORE_BYTES SCRATCH_DIR
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const OUTPUTS[] = {"effect.h", "song.h", "define.inc"};
// The moments of the kills, as parts of the time a whole run takes; the last
// ones fall about where the outputs are renamed.
constexpr double MOMENTS[] = {0.02, 0.1, 0.2,  0.3,  0.4, 0.5,  0.6,  0.7,
                              0.8,  0.9, 0.95, 0.98, 1.0, 1.02, 1.05, 1.1};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Starts `argv` in `dir` with its output thrown away.
pid_t start(const std::vector<std::string>& argv, const fs::path& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(127);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void putEarlierBytes(const fs::path& dir) {
    for (const char* name : OUTPUTS) {
        writeAll(dir / name, std::string("; earlier ") + name + "\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: kill_test VELMOC GEN_SCORE SCORE_BYTES SCRATCH_DIR\n";
        return 2;
    }
    const std::string velmoc = fs::absolute(argv[1]).string();
    const std::string gen_score = fs::absolute(argv[2]).string();
    const std::string score_bytes = argv[3];
    const fs::path dir = fs::absolute(argv[4]);
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (finish(start({gen_score, "plain", score_bytes, "song.mml"}, dir)) != 0) {
        std::cerr << "FAIL: the score could not be made\n";
        return 1;
    }

    const auto began = std::chrono::steady_clock::now();
    if (finish(start({velmoc, "song.mml"}, dir)) != 0) {
        std::cerr << "FAIL: the score does not compile\n";
        return 1;
    }
    const auto span = std::chrono::steady_clock::now() - began;
    std::map<std::string, std::string> fresh;
    for (const char* name : OUTPUTS) {
        fresh[name] = readAll(dir / name);
    }

    int failures = 0;
    int killed = 0;
    int untouched = 0;
    for (const double moment : MOMENTS) {
        putEarlierBytes(dir);
        const pid_t pid = start({velmoc, "song.mml"}, dir);
        std::this_thread::sleep_for(
            std::chrono::duration_cast<std::chrono::microseconds>(span * moment));
        kill(pid, SIGKILL);
        const int status = finish(pid);
        killed += WIFSIGNALED(status) ? 1 : 0;
        bool all_earlier = true;
        for (const char* name : OUTPUTS) {
            const std::string text = readAll(dir / name);
            const bool earlier = text == std::string("; earlier ") + name + "\n";
            all_earlier = all_earlier && earlier;
            if (!earlier && text != fresh[name]) {
                std::cerr << "FAIL: killed at " << moment << " of a run, " << name << " holds "
                          << text.size() << " bytes, neither its earlier nor its new ones\n";
                ++failures;
            }
        }
        untouched += all_earlier ? 1 : 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            const bool known = name == "song.mml" || fresh.count(name) != 0;
            if (name.rfind(".velmoc-", 0) == 0 && name.size() == 14) {
                fs::remove(entry.path()); // a temporary file of the run killed
            } else if (!known) {
                std::cerr << "FAIL: killed at " << moment << " of a run, it left " << name << "\n";
                ++failures;
            }
        }
    }
    // The kills must have met runs on their way, or nothing was tested.
    if (killed < 4 || untouched < 2) {
        std::cerr << "FAIL: only " << killed << " runs were killed, " << untouched
                  << " before they renamed their outputs\n";
        ++failures;
    }
    std::cout << killed << " of " << std::size(MOMENTS) << " runs killed, " << untouched
              << " before their outputs were renamed; " << failures << " failures\n";
    if (failures == 0) {
        fs::remove_all(dir);
    }
    return failures == 0 ? 0 : 1;
}
