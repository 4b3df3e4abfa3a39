#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

#include "app/command_line.h"
#include "base/file.h"
#include "base/output_file.h"
#include "pipeline/run.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using test::ScratchDir;

Options optionsIn(const ScratchDir& dir, const std::string& score) {
    Options o;
    o.score_file = dir.file(score);
    o.song_file = dir.file("song.h");
    o.tone_file = dir.file("effect.h");
    o.config_file = dir.file("define.inc");
    return o;
}

// A file that can't be opened gives an empty string, so a check that some text is absent proves
// something only beside one that finds text.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run that failed, and set a title, chips and banks on its way, leaves
// nothing of that to the next run in the same process.
TEST(RunTest, FailedRunLeavesNothingForTheNext) {
    ScratchDir dir;
    dir.write("bad.mml", "#TITLE First\n#EX-VRC6\n#SETBANK M,3\nM c0\n");
    dir.write("good.mml", "A c\n");
    std::string first;
    {
        Writer console(first);
        EXPECT_EQ(compile(VELMOC_PROFILE, optionsIn(dir, "bad.mml"), console), 1);
    }
    EXPECT_NE(first.find("Compilation failed!"), std::string::npos);
    std::string second;
    {
        Writer console(second);
        EXPECT_EQ(compile(VELMOC_PROFILE, optionsIn(dir, "good.mml"), console), 0);
    }
    EXPECT_EQ(second.find("Error"), std::string::npos) << second;
    EXPECT_NE(second.find("\nCompleated!\n"), std::string::npos);
    const std::string song = contentOf(dir.file("song.h"));
    EXPECT_EQ(song.rfind("; Title: Song Name\n", 0), 0u);
    EXPECT_EQ(song.find("songdata_12"), std::string::npos);
    EXPECT_EQ(song.find(".bank"), std::string::npos);
    EXPECT_EQ(contentOf(dir.file("define.inc")).rfind("SOUND_GENERATOR\tequ\t$00\n", 0), 0u);
}

// The same score twice in one process gives the same console text and files.
TEST(RunTest, SameScoreTwiceGivesTheSameResult) {
    ScratchDir dir;
    dir.write("song.mml", "#EX-FME7\n@V0 = { 15 14 | 13 }\nA t150 @v0 l8 o4 c d e L f g\nX c\n");
    std::string texts[2];
    std::string songs[2];
    for (int i = 0; i < 2; ++i) {
        Writer console(texts[i]);
        EXPECT_EQ(compile(VELMOC_PROFILE, optionsIn(dir, "song.mml"), console), 0);
        songs[i] = contentOf(dir.file("song.h"));
    }
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(songs[0], songs[1]);
}

TEST(RunTest, WriterTellsAFailedWrite) {
    ScratchDir dir;
    const std::string path = dir.write("read-only.txt", "");
    // A stream opened only for reading refuses writes, which brings about the failure without a
    // full disk.
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    {
        Writer out(fp);
        EXPECT_TRUE(out.ok());
        out.put("text");
        // The failure is told here and stays visible in ok() afterwards.
        EXPECT_FALSE(out.flush());
        EXPECT_FALSE(out.ok());
    }
    std::fclose(fp);
}

TEST(RunTest, OnlyRegularFilesAreDeleted) {
    ScratchDir dir;
    const std::string file = dir.write("song.h", "x");
    const std::string fifo = dir.file("pipe.h");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    OutputPlace(file).removeRegularFile();
    OutputPlace(fifo).removeRegularFile();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(fifo));
}

TEST(RunTest, SameFileByPathOrByIdentity) {
    ScratchDir dir;
    const std::string score = dir.write("song.mml", "A c\n");
    // The two paths differ as text, so only the identity of the file on disk can match them.
    EXPECT_TRUE(isSameFile(score, dir.path().string() + "/./song.mml"));
    EXPECT_FALSE(isSameFile(score, dir.file("song.h")));
    // Neither file exists, so there is no identity to compare and equal names must decide.
    EXPECT_TRUE(isSameFile(dir.file("new.h"), dir.file("new.h")));
    EXPECT_FALSE(isSameFile(dir.file("new.h"), dir.file("other.h")));
}

// A run that writes no file still runs every phase and prints what a run that
// writes prints, but creates, changes and removes nothing.
TEST(RunTest, RunThatWritesNothingTouchesNoFile) {
    ScratchDir dir;
    dir.write("song.mml", "A c\n");
    dir.write("song.h", "earlier\n");
    const Options o = optionsIn(dir, "song.mml");
    std::string written;
    std::string checked;
    {
        Writer console(checked);
        CompileRecord record;
        EXPECT_EQ(compile(VELMOC_PROFILE, o, console, Outputs::NOTHING, &record), 0);
        EXPECT_FALSE(record.stopped_before_outputs);
        EXPECT_EQ(record.errors, 0);
    }
    EXPECT_EQ(contentOf(dir.file("song.h")), "earlier\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("effect.h")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("define.inc")));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 2u);
    {
        Writer console(written);
        EXPECT_EQ(compile(VELMOC_PROFILE, o, console), 0);
    }
    EXPECT_EQ(checked, written);
}

// A definition whose "}" only a comment holds reads to the end of the score;
// forty thousand of them must not each pass over every later line.
TEST(RunTest, DefinitionsWithHiddenBracesTakeLinearTime) {
    ScratchDir dir;
    std::string score;
    for (int i = 0; i < 40000; ++i) {
        score += "@V" + std::to_string(i % 128) + " = { 1 ; }\n";
    }
    dir.write("song.mml", score);
    Options o = optionsIn(dir, "song.mml");
    o.show_warnings = false;
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    {
        Writer console(text);
        EXPECT_EQ(compile(VELMOC_PROFILE, o, console), 1);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(10));
    const std::string first =
        "Error  : " + dir.file("song.mml") + "      1: Envelope definition is wrong\n";
    EXPECT_NE(text.find(first), std::string::npos);
}

// Switches and names become options without anything being printed.
TEST(RunTest, CommandLineBecomesOptions) {
    const Invocation inv =
        parseCommandLine(VELMOC_PROFILE, {"-i", "/w", "-m0", "-otones.h", "a.mml"});
    EXPECT_EQ(inv.request, Request::Compile);
    EXPECT_EQ(inv.options.include_song_file, 1);
    EXPECT_FALSE(inv.options.show_warnings);
    EXPECT_EQ(inv.options.language, Language::JAPANESE);
    EXPECT_EQ(inv.options.tone_file, "tones.h");
    EXPECT_EQ(inv.options.score_file, "a.mml");
    EXPECT_EQ(inv.options.song_file, "a.h");
    EXPECT_EQ(parseCommandLine(VELMOC_PROFILE, {"--version"}).request, Request::Version);
    EXPECT_EQ(parseCommandLine(VELMOC_PROFILE, {"--help"}).status, 0);
    EXPECT_EQ(parseCommandLine(VELMOC_PROFILE, {"-h"}).status, 1);
    EXPECT_EQ(parseCommandLine(VELMOC_PROFILE, {"a", "b", "c"}).notice, TEXT_TOO_MANY_PARAMETERS);
}

// A score whose text the caller holds is read in place of the file of its
// name, and what it includes and its samples come from the input folder,
// not from the current one: for both programs.
TEST(RunTest, HeldScoreReadsItsFilesFromTheInputFolder) {
    ScratchDir dir;
    dir.write("song.mml", "A h\n"); // the file on disk, which is not read
    dir.write("inc.mml", "B c d\n");
    dir.write("kick.dmc", std::string(17, '\x55'));
    struct Case {
        const Profile& profile;
        std::string text;
    };
    const Case cases[] = {
        {VELMOC_PROFILE, "#INCLUDE inc.mml\n@DPCM0 = { kick.dmc 15 }\nA c\nE c\n"},
        {LEGACY_PROFILE, "#INCLUDE inc.mml\n@DPCM0 = { kick.dmc 15 }\nA c\nE o1 c\n"},
    };
    for (const Case& c : cases) {
        Options o;
        o.score_file = "song.mml";
        o.song_file = "song.h";
        o.score_text = &c.text;
        o.input_folder = dir.path().string();
        std::string text;
        CompileRecord record;
        {
            Writer console(text);
            EXPECT_EQ(compile(c.profile, o, console, Outputs::NOTHING, &record), 0) << text;
        }
        EXPECT_EQ(text.find("Error"), std::string::npos) << text;
        EXPECT_EQ(record.errors, 0);
        const std::vector<std::string> read = {dir.file("song.mml"), dir.file("inc.mml"),
                                               dir.file("kick.dmc")};
        EXPECT_EQ(record.read.names, read);
    }
}

} // namespace
} // namespace velmoc
