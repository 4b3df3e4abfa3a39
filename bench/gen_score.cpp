// Writes a large score for timing the compiler: all 28 tracks, many lines of
// notes with compile-time repeats, tuplets and driver repeats, until the
// score reaches the size asked for. The kind "long" adds long notes, rests
// and waits, whose lengths continue over many bytes, and ties.
//
// Three more kinds are scores that once made a run crawl: "definitions"
// (definitions whose "}" only a comment holds, 40,000 lines), "include" (a
// score of SIZE bytes that includes itself twice) and "repeats" (every track
// a nested repeat of four thousand million notes).
//
//   gen_score [plain|long|definitions|include|repeats] SIZE_IN_BYTES OUTPUT_FILE
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char tracks[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZab";

// One line of music; `n` varies the notes so that lines differ.
std::string musicLine(char track, long n, bool long_notes) {
    static const char* const phrases[] = {
        "[c d e f]2 g4 a8 b8",      "{c e g}4 > c4 < b16 a16 g8", "|: c8 d8 \\ e4 :|3 r4",
        "o4 c+8 d-8 e8. f16 g4 ^8", "v10 c4 v+2 d4 v-3 e4 r8",    "[[c16 d16]2 e8]2 l16 f g a b",
    };
    static const char* const long_phrases[] = {
        "c1^1^1 r%600", "w#900 d1.",          "[e1 ^2]2 r#700",
        "{f1 g1}%1200", "|: a1 \\ b%900 :|2", "c%3000 ^1",
    };
    const char* phrase = long_notes && n % 2 == 1 ? long_phrases[(n / 2) % 6] : phrases[n % 6];
    char text[128];
    std::snprintf(text, sizeof text, "%c o%ld %s\n", track, 3 + n % 3, phrase);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const bool kind_given = argc == 4;
    if (argc != 3 && !kind_given) {
        std::fprintf(stderr, "usage: gen_score [plain|long|definitions|include|repeats] "
                             "SIZE_IN_BYTES OUTPUT_FILE\n");
        return 2;
    }
    const std::string kind = kind_given ? argv[1] : "plain";
    const bool long_notes = kind == "long";
    const long target = std::atol(argv[kind_given ? 2 : 1]);
    const char* path = argv[kind_given ? 3 : 2];
    std::FILE* fp = std::fopen(path, "wb");
    if (fp == nullptr) {
        std::perror(path);
        return 1;
    }
    if (kind == "definitions") {
        for (int i = 0; i < 40000; ++i) {
            std::fprintf(fp, "@V%d = { 1 ; }\n", i % 128);
        }
        std::fclose(fp);
        return 0;
    }
    long size = 0;
    if (kind == "include") {
        const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
        size += std::fprintf(fp, "#INCLUDE %s\n#INCLUDE %s\n", name.c_str(), name.c_str());
    }
    size += std::fprintf(fp, "#TITLE bench\n#EX-DISKFM\n#EX-VRC7\n#EX-VRC6\n"
                             "#EX-NAMCO106 8\n#EX-FME7\n#EX-MMC5\n");
    if (kind == "repeats") {
        for (int t = 0; t < 28; ++t) {
            std::fprintf(fp, "%c [[[ c ]255 ]255 ]255\n", tracks[t]);
        }
        std::fclose(fp);
        return 0;
    }
    for (int t = 0; t < 28; ++t) {
        size += std::fprintf(fp, "%c t150 l8 v12 q7\n", tracks[t]);
    }
    for (long n = 0; size < target; ++n) {
        const std::string line = musicLine(tracks[n % 28], n / 28, long_notes);
        size += static_cast<long>(std::fwrite(line.data(), 1, line.size(), fp));
    }
    for (int t = 0; t < 28; ++t) {
        std::fprintf(fp, "%c L c1\n", tracks[t]);
    }
    std::fclose(fp);
    return 0;
}
