// Compiles every score shown in the language reference, each in a fresh
// scratch folder of its own, and checks what the program says about it.
//
//   doc_examples DOC VELMOC VELMOC_LEGACY EXAMPLES_DIR SCRATCH_ROOT
//
// Fenced blocks are chosen by their info string:
//   ```mml            velmoc must compile the score with exit status 0 and
//   ```mml-legacy     print no line that starts with "Error" or "Warning"
//                     (velmoc-legacy likewise).
//   ```mml-error      the score draws messages on purpose: every line of the
//   ```mml-legacy-error  block of the form "; expect: TEXT" gives one line the
//                     program must print, in order; the lines it prints that
//                     start with "Error" or "Warning" must be exactly those.
//                     The exit status must be 1 when one of them is an error,
//                     else 0. (`mml-warning` and `mml-legacy-warning` are the
//                     same, for blocks that only draw warnings.)
//   ```mml-file NAME  not compiled: the block is written as the file NAME
//                     beside the next compiled score (for "#INCLUDE").
// Every score is written as song.mml, beside a copy of examples/kick.dmc, and
// compiled with `PROGRAM song.mml` in its folder. Failures name the block's
// line in the document.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Block {
    int line = 0; // of the opening fence, counting from 1
    std::string info;
    std::string text;
};

std::vector<Block> readBlocks(const std::string& path) {
    std::ifstream in(path);
    std::vector<Block> blocks;
    std::string line;
    int number = 0;
    bool inside = false;
    Block current;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("```", 0) == 0) {
            if (!inside) {
                current = Block{number, line.substr(3), ""};
                inside = true;
            } else {
                blocks.push_back(current);
                inside = false;
            }
            continue;
        }
        if (inside) {
            current.text += line + "\n";
        }
    }
    if (inside) {
        std::cerr << path << ":" << current.line << ": block not closed\n";
        std::exit(1);
    }
    return blocks;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome compile(const std::string& program, const fs::path& folder) {
    const fs::path out = folder / "console.txt";
    const std::string command = "cd " + quoted(folder.string()) + " && " + quoted(program) +
                                " song.mml >" + quoted(out.string()) + " 2>&1";
    const int raw = std::system(command.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.output = readFile(out);
    return o;
}

bool isMessage(const std::string& line) {
    return line.rfind("Error", 0) == 0 || line.rfind("Warning", 0) == 0;
}

// The expected message lines of a block: "; expect: TEXT".
std::vector<std::string> expectations(const std::string& text) {
    const std::string mark = "; expect: ";
    std::vector<std::string> out;
    for (const std::string& line : lines(text)) {
        const auto at = line.find(mark);
        if (at != std::string::npos && line.find_first_not_of(" \t") == at) {
            out.push_back(line.substr(at + mark.size()));
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: doc_examples DOC VELMOC VELMOC_LEGACY EXAMPLES_DIR SCRATCH_ROOT\n";
        return 2;
    }
    const std::string doc = argv[1];
    const std::string velmoc = argv[2];
    const std::string legacy = argv[3];
    const fs::path examples = argv[4];
    const fs::path scratch_root = argv[5];
    fs::create_directories(scratch_root);

    int compiled = 0;
    int failed = 0;
    std::vector<std::pair<std::string, std::string>> pending_files;
    for (const Block& block : readBlocks(doc)) {
        std::istringstream info(block.info);
        std::string kind;
        info >> kind;
        if (kind == "mml-file") {
            std::string name;
            info >> name;
            pending_files.emplace_back(name, block.text);
            continue;
        }
        const bool is_legacy = kind.rfind("mml-legacy", 0) == 0;
        const bool clean = kind == "mml" || kind == "mml-legacy";
        const bool with_messages = kind == "mml-error" || kind == "mml-warning" ||
                                   kind == "mml-legacy-error" || kind == "mml-legacy-warning";
        if (!clean && !with_messages) {
            continue; // text, sh and the like are not scores
        }
        const std::string where = doc + ":" + std::to_string(block.line) + ": ";

        std::string pattern = (scratch_root / "block-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::cerr << where << "cannot make a scratch folder\n";
            return 1;
        }
        const fs::path folder = pattern;
        fs::copy_file(examples / "kick.dmc", folder / "kick.dmc");
        for (const auto& [name, text] : pending_files) {
            std::ofstream(folder / name, std::ios::binary) << text;
        }
        pending_files.clear();
        std::ofstream(folder / "song.mml", std::ios::binary) << block.text;

        const Outcome o = compile(is_legacy ? legacy : velmoc, folder);
        ++compiled;
        std::vector<std::string> said;
        for (const std::string& line : lines(o.output)) {
            if (isMessage(line)) {
                said.push_back(line);
            }
        }
        const std::vector<std::string> expected = expectations(block.text);
        std::string problem;
        if (clean) {
            if (!expected.empty()) {
                problem = "a block that expects messages needs the info string " + kind +
                          "-error or " + kind + "-warning";
            } else if (o.status != 0 || !said.empty()) {
                problem = "expected a clean compilation, got exit status " +
                          std::to_string(o.status) + " and " + std::to_string(said.size()) +
                          " message line(s)";
            }
        } else {
            bool any_error = false;
            for (const std::string& e : expected) {
                any_error = any_error || e.rfind("Error", 0) == 0;
            }
            const int status = any_error ? 1 : 0;
            if (expected.empty()) {
                problem = "a " + kind + " block needs at least one '; expect: ' line";
            } else if (said != expected) {
                problem = "the messages differ from the '; expect: ' lines";
            } else if (o.status != status) {
                problem = "expected exit status " + std::to_string(status) + ", got " +
                          std::to_string(o.status);
            }
        }
        if (!problem.empty()) {
            ++failed;
            std::cerr << where << problem << "\n--- expected messages:\n";
            for (const std::string& e : expected) {
                std::cerr << e << "\n";
            }
            std::cerr << "--- the program printed:\n" << o.output << "---\n";
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    if (!pending_files.empty()) {
        std::cerr << doc << ": an mml-file block is not followed by a score\n";
        ++failed;
    }
    std::error_code ec;
    fs::remove(scratch_root, ec); // only when no other run is using it
    std::cout << compiled << " score(s) compiled, " << failed << " failed\n";
    return failed == 0 && compiled > 0 ? 0 : 1;
}
