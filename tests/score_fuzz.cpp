// Compiles many random scores, built from the words of the score language,
// and fails when any run crashes, hangs, writes to standard error (where the
// sanitizers report) or ends with a status other than 0 or 1.
//
//   score_fuzz BIN_DIR SCRATCH_DIR SEED COUNT
//   score_fuzz --write-only OUT_DIR SEED COUNT
// The second form runs nothing: it writes the inputs of every run, the same
// as the first form makes for the same SEED and COUNT, into folders
// OUT_DIR/0, OUT_DIR/1, ... (bench/compare-builds.sh compiles them with two
// builds).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The number is glued straight onto the entry, so a trailing blank decides the shape: "#TITLE "
// gives "#TITLE 16", while "#EX-VRC6" gives "#EX-VRC616".
const char* const headers[] = {
    "#TITLE ",      "#COMPOSER ",      "#MAKER ",        "#PROGRAMER ",
    "#OCTAVE-REV ", "#EX-DISKFM",      "#EX-NAMCO106 ",  "#EX-VRC7",
    "#EX-VRC6",     "#EX-FME7",        "#EX-MMC5",       "#NO-BANKSWITCH",
    "#SETBANK ",    "#EFFECT-INCLUDE", "#DPCM-RESTSTOP", "#INCLUDE inc.mml",
};
const char* const definitions[] = {"@",  "@V",  "@EP", "@EN", "@MP", "@DPCM", "@FM",
                                   "@N", "@OP", "@MH", "@MW", "@WT", "@XPCM"};
const char* const words[] = {
    "c",   "d",    "e",  "f",    "g",  "a",  "b",    "+",    "-",    "#",  "%",    ".",   "@n",
    "n",   "w",    "@t", "t",    "o",  ">",  "<",    "l",    "v+",   "v-", "v",    "NB",  "EPOF",
    "EP",  "ENOF", "EN", "MPOF", "MP", "EH", "MHOF", "MH",   "D",    "K",  "@q",   "@vr", "@v",
    "@@r", "@@",   "@",  "s",    "&",  "y",  "x",    "|:",   ":|",   "\\", "FSOF", "FS",  "FF",
    "N",   "PL",   "PR", "PC",   "P",  "W",  "M",    "SDQR", "SDOF", "SD", "k",    "L",   "[",
    "]",   "|",    "{",  "}",    "q",  "r",  "^",    "!",    ",",    " ",  ";",
};
const char* const numbers[] = {"0",   "1",   "2",          "3",          "4",   "8",
                               "16",  "255", "-1",         "$ff",        "x10", "%101",
                               "127", "128", "2147483647", "-2147483648"};

// One engine feeds all draws, so a score depends on the seed and on everything drawn before it. To
// repeat score 7, run again with the same seed and a COUNT of at least 8; starting later in the
// sequence is not possible.
class Generator {
  public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::string score() {
        std::string text;
        const int lines = pick(12) + 1;
        for (int i = 0; i < lines; ++i) {
            text += line();
            text += pick(10) == 0 ? "\r\n" : "\n";
        }
        return text;
    }

  private:
    // Yields 0 to n - 1, and n must be positive because it is the divisor.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    std::string number() { return numbers[pick(std::size(numbers))]; }

    std::string line() {
        // One line in six is a header, one in six a definition, and the other four are track
        // lines.
        switch (pick(6)) {
        case 0:
            return headers[pick(std::size(headers))] + number();
        case 1: {
            std::string def =
                std::string(definitions[pick(std::size(definitions))]) + number() + " = {";
            for (int i = pick(40); i > 0; --i) {
                def += ' ';
                def += pick(5) == 0 ? std::string("|") : number();
            }
            // One definition in four stays without its closing brace, so the lines after it meet
            // an open list.
            return pick(4) == 0 ? def : def + " }";
        }
        default: {
            static const char letters[] = "ABCDEFGHIPXab";
            // The size of the array includes the terminating zero; subtracting 1 keeps it from
            // being drawn as a track letter.
            std::string track(1, letters[pick(sizeof letters - 1)]);
            track += " ";
            for (int i = pick(60); i > 0; --i) {
                track += words[pick(std::size(words))];
                if (pick(2) == 0) {
                    track += number();
                }
            }
            return track;
        }
        }
    }

    std::mt19937 rng_;
};

// Writes the inputs of the next run into `dir`: the score, the file it may
// include and a file named 0 (a number read as a name). Returns the score.
std::string writeInputs(Generator& gen, const fs::path& dir) {
    const std::string score = gen.score();
    std::ofstream(dir / "song.mml", std::ios::binary) << score;
    std::ofstream(dir / "inc.mml", std::ios::binary) << gen.score();
    std::ofstream(dir / "0", std::ios::binary) << std::string(100, 'U');
    return score;
}

// Runs the program in `dir`; returns its status, or -1 after a hang.
int run(const std::string& program, const fs::path& dir, std::string& errors) {
    const fs::path err_path = dir / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        // The child changes directory before execl, so a relative BIN_DIR would be looked up from
        // the scratch directory. Pass an absolute one.
        if (chdir(dir.c_str()) != 0) {
            // _exit skips the exit handlers and stream buffers inherited from the parent. The
            // status 127 is neither 0 nor 1, so main counts a failed setup as a failure.
            _exit(127);
        }
        const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(127);
        }
        // A pending alarm survives exec, so the limit of 60 seconds applies to the program under
        // test, which SIGALRM ends by default.
        alarm(60);
        execl(program.c_str(), program.c_str(), "song.mml", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Reading starts after waitpid, when the child has finished writing. O_TRUNC in the child has
    // already dropped what the previous program left in the same file.
    std::ifstream in(err_path);
    std::ostringstream text;
    text << in.rdbuf();
    errors = text.str();
    if (WIFSIGNALED(status)) {
        // Signals are mapped above 128, as shells do: an abort (6) becomes 134, which main cannot
        // mistake for a normal 0 or 1.
        return WTERMSIG(status) == SIGALRM ? -1 : 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: score_fuzz BIN_DIR SCRATCH_DIR SEED COUNT\n";
        return 2;
    }
    if (std::string(argv[1]) == "--write-only") {
        const fs::path out = argv[2];
        Generator gen(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
        const long count = std::strtol(argv[4], nullptr, 10);
        for (long i = 0; i < count; ++i) {
            const fs::path dir = out / std::to_string(i);
            fs::remove_all(dir);
            fs::create_directories(dir);
            writeInputs(gen, dir);
        }
        std::cout << count << " written\n";
        return 0;
    }
    // Every score goes through both programs.
    const std::string programs[] = {(fs::path(argv[1]) / "velmoc").string(),
                                    (fs::path(argv[1]) / "velmoc-legacy").string()};
    const fs::path dir = argv[2];
    Generator gen(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    const long count = std::strtol(argv[4], nullptr, 10);
    int failures = 0;
    long runs = 0;
    for (long i = 0; i < count; ++i) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string score = writeInputs(gen, dir);
        for (const std::string& program : programs) {
            std::string errors;
            const int status = run(program, dir, errors);
            ++runs;
            if ((status != 0 && status != 1) || !errors.empty()) {
                std::cerr << "FAIL: " << program << ": score " << i << " ended with status "
                          << status << "\n"
                          << errors << "---- score ----\n"
                          << score << "---- end ----\n";
                ++failures;
            }
        }
        if (failures >= 3) {
            break;
        }
    }
    if (failures == 0) {
        fs::remove_all(dir);
    }
    std::cout << (runs - failures) << " passed, " << failures << " failed\n";
    return failures == 0 ? 0 : 1;
}
