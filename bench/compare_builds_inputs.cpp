// The helper of bench/compare-builds.sh: lays out the inputs of an end-to-end
// case and runs a program the way the case runner does. It is built with the
// working tree's tests/case_file.h given by -include, so that a case's files
// are decoded by the very code of the tests:
//   c++ -std=c++20 -include tests/case_file.h bench/compare_builds_inputs.cpp
//
//   compare_builds_inputs prepare CASE_FILE DIR
//       makes DIR afresh with the case's files, folders, named pipes and
//       sparse files, and prints the program's name, the file-size limit in
//       bytes (-1: none) and the arguments (@DIR@ replaced), one a line
//   compare_builds_inputs run LIMIT DIR BIN_DIR PROGRAM OUT ERR [ARG...]
//       runs BIN_DIR/PROGRAM with the arguments in DIR, with no input and the
//       file-size limit LIMIT (-1: none), writes its standard output to OUT
//       and its standard error to ERR with BIN_DIR shown as @BIN@ (the two
//       builds live in different folders), and prints the exit status
//   compare_builds_inputs difference FILE_A FILE_B TITLE_A TITLE_B
//       prints on one line where two files first differ: the line's number
//       and the line in each (shortened, other bytes than printable ASCII
//       escaped), or that only their line ends differ
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string withoutPath(std::string text, const std::string& path) {
    if (path.empty()) {
        return text;
    }
    for (size_t at = 0; (at = text.find(path, at)) != std::string::npos; at += 5) {
        text.replace(at, path.size(), "@BIN@");
    }
    return text;
}

// A line as it may be printed: printable ASCII as it is, other bytes as \xHH,
// at most 70 of them.
std::string shown(const std::string& line) {
    std::string out = "'";
    for (size_t i = 0; i < line.size(); ++i) {
        if (i == 70) {
            return out + "'...";
        }
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\\' || c == '\'' || c < 0x20 || c > 0x7e) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

std::string difference(const std::string& a, const std::string& b, const std::string& title_a,
                       const std::string& title_b) {
    std::istringstream in_a(a), in_b(b);
    std::string line_a, line_b;
    for (long n = 1;; ++n) {
        const bool more_a = static_cast<bool>(std::getline(in_a, line_a));
        const bool more_b = static_cast<bool>(std::getline(in_b, line_b));
        if (!more_a && !more_b) {
            return "only the last line end differs (" + std::to_string(a.size()) + " and " +
                   std::to_string(b.size()) + " bytes)";
        }
        if (more_a != more_b || line_a != line_b) {
            return "line " + std::to_string(n) + ": " + title_a + " " +
                   (more_a ? shown(line_a) : "(end)") + " | " + title_b + " " +
                   (more_b ? shown(line_b) : "(end)");
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    namespace cases = velmoc::cases;
    namespace fs = std::filesystem;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "prepare" && argc == 4) {
        const std::vector<cases::Section> sections = cases::parseCase(argv[2]);
        if (const std::string unknown = cases::unknownPartOf(sections); !unknown.empty()) {
            std::cerr << argv[2] << ": unknown " << unknown << "\n";
            return 1;
        }
        const cases::Prepared p = cases::prepareCase(sections, argv[3]);
        // The run's conditions in one word: file-size limit, memory limit, console.
        std::cout << p.program << "\n"
                  << p.conditions.file_size_limit << "," << p.conditions.memory_limit << ","
                  << static_cast<int>(p.conditions.console) << "\n";
        for (const std::string& a : p.args) {
            std::cout << a << "\n";
        }
        return 0;
    }
    if (command == "run" && argc >= 8) {
        cases::Conditions conditions;
        char* at = argv[2];
        conditions.file_size_limit = std::strtol(at, &at, 10);
        conditions.memory_limit = *at == ',' ? std::strtol(at + 1, &at, 10) : -1;
        conditions.console = *at == ',' ? static_cast<cases::Console>(std::strtol(at + 1, &at, 10))
                                        : cases::Console::READ;
        const fs::path dir = argv[3];
        const std::string bin_dir = fs::absolute(argv[4]).lexically_normal().string();
        const std::vector<std::string> args(argv + 8, argv + argc);
        std::string output, errors;
        const int status = cases::runProgram((fs::path(bin_dir) / argv[5]).string(), args, dir,
                                             conditions, output, errors);
        std::ofstream(argv[6], std::ios::binary) << withoutPath(output, bin_dir);
        std::ofstream(argv[7], std::ios::binary) << withoutPath(errors, bin_dir);
        std::cout << status << "\n";
        return 0;
    }
    if (command == "difference" && argc == 6) {
        std::cout << difference(cases::readAll(argv[2]), cases::readAll(argv[3]), argv[4], argv[5])
                  << "\n";
        return 0;
    }
    std::cerr << "usage: compare_builds_inputs prepare CASE_FILE DIR\n"
                 "       compare_builds_inputs run LIMIT DIR BIN_DIR PROGRAM OUT ERR [ARG...]\n"
                 "       compare_builds_inputs difference FILE_A FILE_B TITLE_A TITLE_B\n";
    return 2;
}
