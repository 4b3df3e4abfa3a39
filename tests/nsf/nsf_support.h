// What the NSF tests share: velmoc-play run in a scratch folder, a file's
// bytes, the samples of a WAV file, and the header fields of an NSF file.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"

namespace velmoc::test {

struct ProgramRun {
    int status = -1;
    std::string output;
};

inline std::vector<uint8_t> fileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Runs velmoc-play with `args` in the scratch folder (after `setup`, a
// shell command such as a ulimit); everything it prints is kept.
inline ProgramRun runPlay(const ScratchDir& dir, const std::string& args,
                          const std::string& setup = "") {
    const std::string cmd = "cd '" + dir.path().string() + "' && " +
                            (setup.empty() ? "" : setup + " && ") + "'" VELMOC_PLAY "' " + args +
                            " > out.txt 2>&1";
    ProgramRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::vector<uint8_t> out = fileBytes(dir.file("out.txt"));
    r.output.assign(out.begin(), out.end());
    return r;
}

// The 16-bit samples of a WAV file that velmoc-play wrote (its header is 44
// bytes); empty when it is not there.
inline std::vector<int16_t> wavSamples(const std::string& name) {
    const std::vector<uint8_t> b = fileBytes(name);
    std::vector<int16_t> s;
    for (size_t i = 44; i + 1 < b.size(); i += 2) {
        s.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
    }
    return s;
}

// A little-endian word of the file.
inline int word(const std::vector<uint8_t>& f, size_t at) {
    return at + 1 < f.size() ? f[at] | f[at + 1] << 8 : -1;
}

// A NUL-ended text field of the header.
inline std::string textField(const std::vector<uint8_t>& f, size_t at) {
    std::string s;
    for (size_t i = at; i < at + 32 && i < f.size() && f[i] != 0; ++i) {
        s.push_back(static_cast<char>(f[i]));
    }
    return s;
}

} // namespace velmoc::test
