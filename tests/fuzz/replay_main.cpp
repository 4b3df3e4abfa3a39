// An ordinary driver for a fuzz target, for compilers without libFuzzer: it
// runs the target on inputs through the same checks.
//   replay PATH...              runs every input: a folder is read through, a
//                               .case file gives its seed, any other file is an
//                               input as it is
//   replay --seeds OUT PATH...  writes the seed of every input into OUT instead
// The seed of a case (or of a score among the examples) is the header of its
// switches and its score framed with one included score and one sample of the
// case, renamed to the names of the framing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/case_file.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;
using velmoc::fuzz::INPUT_NAMES;

bool isSampleName(const std::string& name) {
    const std::string ext = fs::path(name).extension().string();
    return ext == ".dmc" || ext == ".pcm" || ext == ".bin" || ext == ".raw" || ext == ".dat";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty() || from == to) {
        return;
    }
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
}

// The score with the first other file it names as an included score and the
// first as a sample.
std::string seedOf(std::string score, const std::map<std::string, std::string>& others) {
    std::string included, sample;
    bool has_included = false, has_sample = false;
    for (const auto& [name, content] : others) {
        if (score.find(name) == std::string::npos) {
            continue;
        }
        if (isSampleName(name) ? has_sample : has_included) {
            continue;
        }
        if (isSampleName(name)) {
            has_sample = true;
            sample = content;
            replaceAll(score, name, INPUT_NAMES[2]);
        } else {
            has_included = true;
            included = content;
            replaceAll(score, name, INPUT_NAMES[1]);
        }
    }
    std::vector<std::string> parts = {score};
    if (has_included || has_sample) {
        parts.push_back(included);
    }
    if (has_sample) {
        parts.push_back(sample);
    }
    return velmoc::fuzz::framed(parts);
}

bool seedOfCase(const fs::path& path, std::string& seed) {
    const std::vector<velmoc::cases::Section> sections = velmoc::cases::parseCase(path.string());
    std::string score_name = "song.mml";
    std::vector<std::string> args;
    for (const auto& s : sections) {
        if (s.kind == "args") {
            args = velmoc::cases::splitWords(s.body);
            for (const std::string& word : args) {
                if (word[0] != '-' && word[0] != '/') {
                    score_name = word;
                    break;
                }
            }
        }
    }
    std::map<std::string, std::string> others;
    bool found = false;
    std::string score;
    for (const auto& s : sections) {
        if (s.kind != "file") {
            continue;
        }
        if (s.name == score_name) {
            score = velmoc::cases::contentOf(s);
            found = true;
        } else {
            others[s.name] = velmoc::cases::contentOf(s);
        }
    }
    if (found) {
        seed = velmoc::fuzz::headerOf(args) + seedOf(score, others);
    }
    return found;
}

// A score among the examples, with the files beside it.
std::string seedOfExample(const fs::path& path) {
    std::map<std::string, std::string> others;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        if (entry.is_regular_file() && entry.path() != path) {
            others[entry.path().filename().string()] = velmoc::fuzz::readFile(entry.path());
        }
    }
    return velmoc::fuzz::headerOf({}) + seedOf(velmoc::fuzz::readFile(path), others);
}

void collect(const fs::path& path, std::vector<fs::path>& files) {
    if (fs::is_directory(path)) {
        std::vector<fs::path> inside;
        for (const auto& entry : fs::recursive_directory_iterator(path)) {
            if (entry.is_regular_file()) {
                inside.push_back(entry.path());
            }
        }
        std::sort(inside.begin(), inside.end());
        files.insert(files.end(), inside.begin(), inside.end());
    } else {
        files.push_back(path);
    }
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    fs::path seeds_dir;
    if (argc > 2 && std::string(argv[1]) == "--seeds") {
        seeds_dir = argv[2];
        first = 3;
        fs::create_directories(seeds_dir);
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: replay [--seeds OUT] PATH...\n");
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = first; i < argc; ++i) {
        collect(argv[i], files);
    }
    int count = 0;
    for (const fs::path& file : files) {
        std::string input;
        const std::string ext = file.extension().string();
        if (ext == ".case") {
            if (!seedOfCase(file, input)) {
                continue;
            }
        } else if (ext == ".mml") {
            input = seedOfExample(file);
        } else if (!seeds_dir.empty() || isSampleName(file.string())) {
            continue; // samples come with their scores
        } else {
            input = velmoc::fuzz::readFile(file);
        }
        ++count;
        if (!seeds_dir.empty()) {
            std::ofstream(seeds_dir / ("seed-" + std::to_string(count)), std::ios::binary) << input;
            continue;
        }
        std::printf("%s\n", file.string().c_str());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    std::printf("%d inputs %s\n", count, seeds_dir.empty() ? "replayed" : "written as seeds");
    return 0;
}
