#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/file.h"
#include "base/output_file.h"
#include "pipeline/output_files.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in `folder` that start with ".velmoc-".
std::vector<std::string> temporaryFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".velmoc-", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// While it is written, an output is a temporary file beside its own: ".velmoc-"
// and six characters. Only commit() gives it the name; until then the earlier
// file is whole.
TEST(OutputFile, WrittenUnderATemporaryNameUntilCommitted) {
    ScratchDir dir;
    const std::string path = dir.write("song.h", "earlier\n");
    const OutputPlace place(path);
    OutputFile file(place);
    ASSERT_TRUE(file.isOpen());
    file.out().put("new text\n");
    ASSERT_TRUE(file.close());
    const std::vector<std::string> temps = temporaryFiles(dir.path());
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(temps[0].size(), 14u);
    EXPECT_EQ(textOf(dir.path() / temps[0]), "new text\n");
    EXPECT_EQ(textOf(path), "earlier\n");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(textOf(path), "new text\n");
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

// An output that is not committed leaves no trace: its temporary file goes
// with it and the earlier file keeps its bytes.
TEST(OutputFile, DroppedWithoutATrace) {
    ScratchDir dir;
    const std::string path = dir.write("song.h", "earlier\n");
    {
        const OutputPlace place(path);
        OutputFile file(place);
        file.out().put(std::string(3 << 20, 'x'));
    }
    EXPECT_EQ(textOf(path), "earlier\n");
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

// Through a symbolic link the temporary file is made in the folder of the
// file the link points to, which it then replaces; the link stays.
TEST(OutputFile, ThroughALinkReplacesItsTarget) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "sub");
    dir.write("sub/tones.h", "earlier\n");
    fs::create_symlink("sub/tones.h", dir.path() / "s.h");
    const OutputPlace place(dir.file("s.h"));
    OutputFile file(place);
    ASSERT_TRUE(file.isOpen());
    file.out().put("new\n");
    ASSERT_TRUE(file.close());
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
    EXPECT_EQ(temporaryFiles(dir.path() / "sub").size(), 1u);
    EXPECT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_symlink(dir.path() / "s.h"));
    EXPECT_EQ(textOf(dir.path() / "sub/tones.h"), "new\n");
}

// The file replaced keeps its permissions.
TEST(OutputFile, KeepsThePermissionsOfTheFileReplaced) {
    ScratchDir dir;
    const std::string path = dir.write("song.h", "earlier\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const OutputPlace place(path);
    OutputFile file(place);
    file.out().put("new\n");
    ASSERT_TRUE(file.commit());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A last name of 255 bytes, the longest a folder holds, still has room for
// its temporary file.
TEST(OutputFile, TheLongestNameWorks) {
    ScratchDir dir;
    const std::string path = dir.file(std::string(253, 'o') + ".h");
    const OutputPlace place(path);
    OutputFile file(place);
    ASSERT_TRUE(file.isOpen());
    file.out().put("text");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(textOf(path), "text");
}

// Names that stand for no file of a folder cannot be outputs.
TEST(OutputFile, NamesWithoutAFileCannotBeCreated) {
    ScratchDir dir;
    for (const std::string& name :
         {std::string(), dir.file("none/out.h"), dir.path().string() + "/.", dir.file("sub/")}) {
        const OutputPlace place(name);
        EXPECT_FALSE(place.isUsable()) << name;
        OutputFile file(place);
        EXPECT_FALSE(file.isOpen()) << name;
        EXPECT_FALSE(file.commit()) << name;
    }
}

// Names are compared as the files they stand for, whether or not they
// exist yet.
TEST(OutputFile, NamesOfOneFile) {
    ScratchDir dir;
    fs::create_symlink("effect.h", dir.path() / "s.h");
    const std::string song = dir.file("song.h");
    EXPECT_TRUE(isSameFile(song, dir.path().string() + "/./song.h"));
    EXPECT_TRUE(isSameFile(dir.file("s.h"), dir.file("effect.h")));
    EXPECT_FALSE(isSameFile(dir.file("s.h"), song));
    dir.write("effect.h", "x");
    EXPECT_TRUE(isSameFile(dir.file("s.h"), dir.file("effect.h")));
    EXPECT_EQ(fileKindOf(dir.file("s.h")), FileKind::REGULAR);
    EXPECT_EQ(fileKindOf(dir.path().string()), FileKind::OTHER);
    EXPECT_EQ(fileKindOf(song), FileKind::ABSENT);
}

// Want of memory in the middle of an output: the exception passes every
// destructor on its way (none of them throws), the temporary file goes, and
// the failure table then deletes the outputs' earlier files but leaves a
// driver configuration that was never reached.
TEST(CompilerOutputs, WantOfMemoryWhileWritingEndsInTheFailureTable) {
    ScratchDir dir;
    const std::string tone = dir.write("effect.h", "earlier\n");
    const std::string song = dir.write("song.h", "earlier\n");
    const std::string config = dir.write("define.inc", "earlier\n");
    test::Console console;
    CompilerOutputs files(Outputs::WRITE);
    files.expect(OutputRole::TONE_FILE, tone);
    files.expect(OutputRole::SONG_DATA, song);
    files.expect(OutputRole::DRIVER_CONFIG, config);
    ASSERT_TRUE(files.produce(OutputRole::TONE_FILE, console.diag,
                              [](Writer& out) { out.put("tones\n"); }));
    bool caught = false;
    try {
        files.produce(OutputRole::SONG_DATA, console.diag, [](Writer& out) {
            out.put(std::string(3 << 20, 'x'));
            throw std::bad_alloc();
        });
    } catch (const std::bad_alloc&) {
        caught = true;
    }
    ASSERT_TRUE(caught);
    EXPECT_EQ(files.settle(RunEnd::FAILED, console.diag), RunEnd::FAILED);
    EXPECT_FALSE(fs::exists(tone));
    EXPECT_FALSE(fs::exists(song));
    EXPECT_EQ(textOf(config), "earlier\n");
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
    EXPECT_EQ(console.text, "");
}

// A completed run renames every output into place; one stopped at an output
// that cannot be created keeps those written before it and touches no other.
TEST(CompilerOutputs, CompletedAndStoppedRuns) {
    ScratchDir dir;
    test::Console console;
    {
        CompilerOutputs files(Outputs::WRITE);
        files.expect(OutputRole::TONE_FILE, dir.file("effect.h"));
        files.expect(OutputRole::SONG_DATA, dir.file("song.h"));
        files.produce(OutputRole::TONE_FILE, console.diag, [](Writer& out) { out.put("t"); });
        files.produce(OutputRole::SONG_DATA, console.diag, [](Writer& out) { out.put("s"); });
        EXPECT_FALSE(fs::exists(dir.file("effect.h")));
        EXPECT_EQ(files.settle(RunEnd::COMPLETED, console.diag), RunEnd::COMPLETED);
    }
    EXPECT_EQ(textOf(dir.file("effect.h")), "t");
    EXPECT_EQ(textOf(dir.file("song.h")), "s");
    {
        const std::string config = dir.write("define.inc", "earlier\n");
        CompilerOutputs files(Outputs::WRITE);
        files.expect(OutputRole::TONE_FILE, dir.file("effect.h"));
        files.expect(OutputRole::SONG_DATA, dir.file("none/song.h"));
        files.expect(OutputRole::DRIVER_CONFIG, config);
        files.produce(OutputRole::TONE_FILE, console.diag, [](Writer& out) { out.put("t2"); });
        EXPECT_FALSE(
            files.produce(OutputRole::SONG_DATA, console.diag, [](Writer& out) { out.put("s2"); }));
        EXPECT_EQ(files.settle(RunEnd::STOPPED, console.diag), RunEnd::STOPPED);
        EXPECT_EQ(textOf(config), "earlier\n");
    }
    EXPECT_EQ(textOf(dir.file("effect.h")), "t2");
    EXPECT_EQ(console.text, dir.file("none/song.h") + " : Don't create file. Stops.\n");
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

// A run that writes no file creates, changes and removes nothing.
TEST(CompilerOutputs, NothingWrittenTouchesNothing) {
    ScratchDir dir;
    const std::string song = dir.write("song.h", "earlier\n");
    test::Console console;
    CompilerOutputs files(Outputs::NOTHING);
    files.expect(OutputRole::TONE_FILE, dir.file("effect.h"));
    files.expect(OutputRole::SONG_DATA, song);
    files.produce(OutputRole::TONE_FILE, console.diag, [](Writer& out) { out.put("t"); });
    files.produce(OutputRole::SONG_DATA, console.diag,
                  [](Writer& out) { out.put(std::string(3 << 20, 's')); });
    EXPECT_TRUE(files.reached());
    EXPECT_EQ(files.settle(RunEnd::FAILED, console.diag), RunEnd::FAILED);
    EXPECT_FALSE(fs::exists(dir.file("effect.h")));
    EXPECT_EQ(textOf(song), "earlier\n");
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

} // namespace
} // namespace velmoc
