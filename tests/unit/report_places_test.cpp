#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "compiler/analyzer.h"
#include "definitions/chip_tone.h"
#include "definitions/sequence.h"
#include "definitions/walk.h"
#include "format/bank.h"
#include "source/classifier.h"
#include "source/reader.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

// Every report the observer receives, as "E0 FILE 2:5" (an error numbered 0
// on line 2, column 5) or "W1 ...", the file given by its name in the test.
class ReportPlaces : public testing::Test {
  protected:
    void SetUp() override {
        console.diag.observer = [this](const Report& r) {
            std::string line = r.severity == Severity::ERROR ? "E" : "W";
            line += std::to_string(r.number) + " " + nameOf(r.place.file) + " " +
                    std::to_string(r.place.line) + ":" + std::to_string(r.place.column);
            reports.push_back(line);
            texts.emplace_back(r.text);
        };
    }

    // Writes `text` as the test's file `name` and returns its path.
    const char* write(const std::string& name, const std::string& text) {
        paths.push_back(scratch.write(name, text));
        return paths.back().c_str();
    }
    // The table of the score `name`, read and classified.
    LineRecord* score(const char* path) {
        LineRecord* line_table = readScore(source, console.diag, path);
        if (line_table != nullptr) {
            classifyLines(line_table, 0, VELMOC_LINES, source, song, banks, console.diag);
        }
        return line_table;
    }
    std::string nameOf(const char* file) const {
        for (const std::string& p : paths) {
            if (file != nullptr && p == file) {
                return p.substr(p.rfind('/') + 1);
            }
        }
        return file != nullptr ? file : "-";
    }

    test::ScratchDir scratch;
    std::deque<std::string> paths; // the tables borrow the names
    test::Console console;
    Source source;
    Song song;
    Banks banks;
    std::vector<std::string> reports;
    std::vector<std::string> texts;
};

std::string expected(const char* severity, int no, const char* file, int line, int column) {
    return severity + std::to_string(no) + " " + file + " " + std::to_string(line) + ":" +
           std::to_string(column);
}

TEST_F(ReportPlaces, TrackCommandsAreReportedAtTheirColumns) {
    const char* inc = write("inc.mml", "; the included part\nB\tr@n7\n");
    const char* song_file =
        write("song.mml", std::string("#INCLUDE ") + inc + "\nA cd? v40 EH1,1\n");
    LineRecord* line_table = score(song_file);
    ASSERT_NE(line_table, nullptr);
    ASSERT_TRUE(reports.empty());
    const TrackLines lines = indexTrackLines(line_table);
    for (int trk : {0, 1}) {
        RecordList list;
        Analysis an;
        EXPECT_TRUE(
            analyzeTrackLines(VELMOC_COMMAND_TABLE, trk, list, lines, an, song, console.diag));
    }
    // "?" stands at column 5 of "A cd? v40 EH1,1", "v40" at 7, "EH" (a
    // command of track P alone) at 11; "@n7" at 4 of "B<tab>r@n7".
    const std::vector<std::string> want = {
        expected("E", ERR_COMMAND_NOT_DEFINED, "song.mml", 2, 5),
        expected("E", ERR_VOLUME_VALUE, "song.mml", 2, 7),
        expected("W", WARN_UNUSE_COMMAND, "song.mml", 2, 11),
        expected("E", ERR_PITCH_VALUE, "inc.mml", 2, 4),
    };
    EXPECT_EQ(reports, want);
    ASSERT_EQ(texts.size(), want.size());
    EXPECT_EQ(texts[0], "Command not defined");
    // The console names file and line only, as always.
    EXPECT_EQ(console.text.substr(0, console.text.find('\n') + 1),
              std::string("Error  : ") + song_file + "      2: Command not defined\n");
}

TEST_F(ReportPlaces, DefinitionsAreReportedAtTheValueOrTheirStart) {
    const char* song_file = write("song.mml", "@FM0 = {\n"
                                              "  1, 2, 64\n"
                                              "}\n"
                                              "  @V1 = { 1 2\n"
                                              " 99 }\n"
                                              "\t@V200 = { 1 }\n");
    LineRecord* line_table = score(song_file);
    ASSERT_NE(line_table, nullptr);
    auto fm = std::make_unique<ToneRow[]>(TONE_ROWS);
    auto envelopes = std::make_unique<SeqRow[]>(SEQ_ROWS);
    const DefinitionIndex index(line_table);
    parseFdsTones(index, fm.get(), console.diag);
    parseVolumeEnvelopes(index, envelopes.get(), console.diag);
    const std::vector<std::string> want = {
        // The classifier refuses number 200 where the definition starts.
        expected("E", ERR_ENVELOPE_WRONG, "song.mml", 6, 2),
        // "@FM" names the line being read: 64 is out of range at column 9,
        // and the "}" on the next line is then used by no definition.
        expected("E", ERR_FM_TONE_WRONG, "song.mml", 2, 9),
        expected("E", ERR_FM_TONE_WRONG, "song.mml", 3, 1),
        // "@V" names its first line, where the definition starts at column
        // 3, for 99 too; its further line is then used by no definition.
        expected("E", ERR_ENVELOPE_WRONG, "song.mml", 4, 3),
        expected("E", ERR_ENVELOPE_WRONG, "song.mml", 5, 2),
    };
    EXPECT_EQ(reports, want);
}

TEST_F(ReportPlaces, AnIncludeLineIsReportedAtItsKeyword) {
    // A score that includes itself is read to the deepest level allowed,
    // whose include line is then dropped with a warning.
    const std::string path = scratch.file("self.mml");
    const char* self = write("self.mml", "  #INCLUDE " + path + "\n");
    ASSERT_NE(score(self), nullptr);
    EXPECT_EQ(reports,
              std::vector<std::string>{expected("W", WARN_TOO_MANY_INCLUDES, "self.mml", 1, 3)});
}

} // namespace
} // namespace velmoc
