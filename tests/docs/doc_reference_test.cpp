// The language reference names every message and every command of both
// programs, and its command tables give each command the tracks the
// program's own table allows.
//
// Messages: each English text must appear in docs/mml.md, blanks and line
// ends counted as one blank; a conversion such as "%s" or "%c" stands for any
// short text without a backtick (the document writes "song.mml" or "X").
//
// Commands: the command tables of the document stand between the lines
// "<!-- commands: velmoc -->" (or "<!-- commands: velmoc-legacy -->") and
// "<!-- end of commands -->". In them every table row names one command in
// a code span in its first cell ("\|" stands for a bar) and its tracks in the
// column headed "Tracks": "all", or letters and ranges such as "D-F" and
// "P-W", separated by commas.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "compiler/analyzer.h"
#include "compiler/legacy_analyzer.h"

namespace velmoc {
namespace {

std::string readDoc() {
    std::ifstream in(VELMOC_DOC_PATH);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs of blanks, tabs and line ends become one blank; ends are trimmed.
std::string squeeze(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) {
            out += ' ';
        }
        blank = false;
        out += c;
    }
    return out;
}

// The literal pieces of a message text between its conversions.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    std::string piece;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() &&
            (text[i + 1] == 's' || text[i + 1] == 'c' || text[i + 1] == 'd')) {
            out.push_back(piece);
            piece.clear();
            ++i;
        } else {
            piece += text[i];
        }
    }
    out.push_back(piece);
    return out;
}

// Whether `doc` holds the pieces in order, each gap a short text without a
// backtick or a line break of the original.
bool holdsMessage(const std::string& doc, const std::string& message) {
    std::vector<std::string> parts = pieces(squeeze(message));
    if (parts.size() > 1 && parts.front().empty()) {
        parts.erase(parts.begin()); // a name before the text: any name will do
    }
    constexpr size_t GAP_MAX = 40;
    size_t from = 0;
    while (true) {
        const size_t first = doc.find(parts[0], from);
        if (first == std::string::npos) {
            return false;
        }
        size_t end = first + parts[0].size();
        bool ok = true;
        for (size_t k = 1; k < parts.size() && ok; ++k) {
            size_t next = parts[k].empty() ? end + 1 : doc.find(parts[k], end + 1);
            if (parts[k].empty()) {
                // a conversion at the end: some text must stand there
                ok = end < doc.size() && doc[end] != '`' && doc[end] != ' ';
                continue;
            }
            if (next == std::string::npos || next - end > GAP_MAX || doc.find('`', end) < next) {
                ok = false;
            } else {
                end = next + parts[k].size();
            }
        }
        if (ok) {
            return true;
        }
        from = first + 1;
    }
}

struct Named {
    std::string what;
    const char* text;
};

std::vector<Named> englishTexts() {
    std::vector<Named> all;
    for (int i = 0; i < ERROR_COUNT; ++i) {
        all.push_back({"error " + std::to_string(i), ERROR_MESSAGES[i].english});
    }
    for (int i = 0; i < WARNING_COUNT; ++i) {
        all.push_back({"warning " + std::to_string(i), WARNING_MESSAGES[i].english});
    }
    for (int i = 0; i < TEXT_COUNT; ++i) {
        all.push_back({"console text " + std::to_string(i), CONSOLE_TEXTS[i].english});
    }
    for (const ErrorText* e = legacy_error_texts; e->no >= 0; ++e) {
        all.push_back({"legacy error " + std::to_string(e->no), e->text.english});
    }
    return all;
}

TEST(DocReference, EveryEnglishMessageAppears) {
    // A bar in a table cell is written "\|"; it reads as a bar.
    std::string text = readDoc();
    for (size_t at = 0; (at = text.find("\\|", at)) != std::string::npos;) {
        text.erase(at, 1);
    }
    const std::string doc = squeeze(text);
    ASSERT_FALSE(doc.empty()) << "cannot read " << VELMOC_DOC_PATH;
    for (const Named& n : englishTexts()) {
        EXPECT_TRUE(holdsMessage(doc, n.text))
            << n.what << " is missing from docs/mml.md: \"" << n.text << "\"";
    }
}

// The matcher itself, on small texts.
TEST(DocReference, MessageMatcher) {
    EXPECT_TRUE(holdsMessage("a `song.mml : Can't open file` b", "%s : Can't open file\n"));
    EXPECT_TRUE(holdsMessage("`Warning: Ignored #SETBANK on unused track(X)`",
                             "Warning: Ignored #SETBANK on unused track(%c)\n"));
    EXPECT_TRUE(holdsMessage("`Completed!`", "\nCompleted!\n"));
    EXPECT_FALSE(holdsMessage("`Compleated`", "\nCompleated!\n"));
    EXPECT_FALSE(holdsMessage("`Warning: Ignored #SETBANK on unused track(` and later `)`",
                              "Warning: Ignored #SETBANK on unused track(%c)\n"));
}

// One command row of a document table.
struct Row {
    std::string tracks;
    int line;
};

// Cells of a table row, split at bars that are not written "\|".
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            out.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return out;
}

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) {
        return "";
    }
    const auto b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// The code spans of a cell.
std::vector<std::string> codeSpans(const std::string& cell) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = cell.find('`', at)) != std::string::npos) {
        const size_t end = cell.find('`', at + 1);
        if (end == std::string::npos) {
            break;
        }
        out.push_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return out;
}

// The command rows of the document's tables for one program, by command.
std::map<std::string, std::vector<Row>> documentedCommands(const std::string& program,
                                                           std::vector<std::string>& problems) {
    std::istringstream in(readDoc());
    std::map<std::string, std::vector<Row>> rows;
    const std::string open = "<!-- commands: " + program + " -->";
    const std::string close = "<!-- end of commands -->";
    std::string line;
    int number = 0;
    bool inside = false;
    int tracks_column = -1;
    std::string previous;
    while (std::getline(in, line)) {
        ++number;
        if (line == open) {
            inside = true;
            tracks_column = -1;
        } else if (line == close) {
            inside = false;
        } else if (inside && line.rfind("|", 0) != 0) {
            tracks_column = -1; // a table ends at the first line that is no row
        } else if (inside) {
            const std::vector<std::string> c = cells(line);
            if (line.find("---") != std::string::npos && line.find('`') == std::string::npos) {
                // the separator: the row before it is the header
                const std::vector<std::string> head = cells(previous);
                tracks_column = -1;
                for (size_t k = 0; k < head.size(); ++k) {
                    if (trim(head[k]) == "Tracks") {
                        tracks_column = static_cast<int>(k);
                    }
                }
                if (tracks_column < 0) {
                    problems.push_back("line " + std::to_string(number) +
                                       ": table without a Tracks column");
                }
            } else if (tracks_column >= 0) { // a row below the header
                const std::vector<std::string> spans = codeSpans(c.empty() ? "" : c[0]);
                if (spans.size() != 1 || static_cast<int>(c.size()) <= tracks_column) {
                    problems.push_back("line " + std::to_string(number) +
                                       ": a command row needs one code span in its first cell");
                } else {
                    rows[spans[0]].push_back({trim(c[tracks_column]), number});
                }
            }
        }
        previous = line;
    }
    return rows;
}

// "all" or letters and ranges ("D-F"), separated by commas, as a track mask.
bool parseTracks(const std::string& text, const std::string& letters, uint32_t& mask) {
    const uint32_t all = letters.size() >= 32 ? 0xffffffffu : (1u << letters.size()) - 1;
    mask = 0;
    if (text == "all") {
        mask = all;
        return true;
    }
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = trim(item);
        if (item.size() == 1 && letters.find(item[0]) != std::string::npos) {
            mask |= 1u << letters.find(item[0]);
        } else if (item.size() == 3 && item[1] == '-' &&
                   letters.find(item[0]) != std::string::npos &&
                   letters.find(item[2]) != std::string::npos &&
                   letters.find(item[0]) <= letters.find(item[2])) {
            for (size_t t = letters.find(item[0]); t <= letters.find(item[2]); ++t) {
                mask |= 1u << t;
            }
        } else {
            return false;
        }
    }
    return mask != 0;
}

void checkCommands(const std::string& program, const CommandRow* table,
                   const std::string& letters) {
    std::vector<std::string> problems;
    const auto rows = documentedCommands(program, problems);
    for (const std::string& p : problems) {
        ADD_FAILURE() << program << ": " << p;
    }
    EXPECT_FALSE(rows.empty()) << "no command tables for " << program << " in docs/mml.md";
    const uint32_t all = letters.size() >= 32 ? 0xffffffffu : (1u << letters.size()) - 1;
    std::set<std::string> known;
    for (const CommandRow* row = table; row->cmd[0] != '\0'; ++row) {
        known.insert(row->cmd);
        const auto found = rows.find(row->cmd);
        if (found == rows.end()) {
            ADD_FAILURE() << program << ": command `" << row->cmd << "` has no table row";
            continue;
        }
        EXPECT_EQ(found->second.size(), 1u)
            << program << ": command `" << row->cmd << "` has more than one row";
        uint32_t mask = 0;
        const Row& r = found->second.front();
        if (!parseTracks(r.tracks, letters, mask)) {
            ADD_FAILURE() << program << ": line " << r.line << ": cannot read the tracks \""
                          << r.tracks << "\"";
            continue;
        }
        // "all" of velmoc's table covers bits beyond its 28 tracks.
        const uint32_t expected = row->enable == 0xffffffffu ? all : row->enable;
        EXPECT_EQ(mask, expected) << program << ": line " << r.line << ": command `" << row->cmd
                                  << "` is allowed on other tracks";
    }
    for (const auto& [cmd, list] : rows) {
        EXPECT_TRUE(known.count(cmd) == 1) << program << ": line " << list.front().line << ": `"
                                           << cmd << "` is no command of the program";
    }
}

TEST(DocReference, EveryVelmocCommandHasItsRow) {
    checkCommands("velmoc", VELMOC_COMMANDS, "ABCDEFGHIJKLMNOPQRSTUVWXYZab");
}

TEST(DocReference, EveryLegacyCommandHasItsRow) {
    checkCommands("velmoc-legacy", LEGACY_COMMANDS, "ABCDEFPQRSTUVW");
}

} // namespace
} // namespace velmoc
