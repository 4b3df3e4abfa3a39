/*
 * Checks how expandRecords unrolls compile-time repeats and shares out tuplet lengths with the
 * legacy codes. A test writes a line of short notation, records() turns it into a record list,
 * expand() runs the expansion and describe() turns the result back into text such as "48/24 50/24"
 * to compare. Errors gather in the fixture's console, and messages() hands them over and empties
 * it, so a test reads them after the expansions they belong to.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>

#include "base/diagnostics.h"
#include "compiler/legacy_command.h"
#include "compiler/legacy_expansion.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

// Records come from an included score; the score itself is named apart.
const char* const RECORD_FILE = "inc.mml";
// Differs from RECORD_FILE so that an expected message shows whether the error was placed by a
// record or by the score as a whole.
const char* const SCORE = "song.mml";

CommandRecord record(int32_t code, int line, double len = 0, int32_t param = PARAM_OMITTED) {
    return test::recordAt(RECORD_FILE, line, code, len, param);
}

// Records from a short notation, one per blank-separated word, numbered from
// line 1: "c", "d" (notes 48 and 50), "h" (note 130), "f" (a frequency
// note), "r" and "^", each with an optional divisor, "[", "]N", "|", "{",
// "}N". The end record of the track follows.
RecordList records(const std::string& text) {
    RecordList list;
    std::istringstream in(text);
    int line = 0;
    for (std::string w; in >> w;) {
        ++line;
        const std::string rest = w.substr(1);
        const int32_t number = rest.empty() ? 0 : std::stoi(rest);
        // The divisor divides 192 counts: "c8" gives 192 / 8 = 24, and a bare "c" gets 48, the
        // same as "c4". For "]3" the number is the pass count instead and this length goes unused.
        const double len = rest.empty() ? 48 : 192.0 / number;
        switch (w[0]) {
        case 'c':
            list.push_back(record(48, line, len));
            break;
        case 'd':
            list.push_back(record(50, line, len));
            break;
        case 'h':
            list.push_back(record(130, line, len));
            break;
        case 'f':
            list.push_back(record(CODE_NOTE_FREQUENCY, line, len, 100));
            break;
        case 'r':
            list.push_back(record(CMD_REST, line, len));
            break;
        case '^':
            list.push_back(record(CODE_TIE, line, len));
            break;
        case '[':
            list.push_back(record(CODE_REPEAT_START, line));
            break;
        case ']':
            list.push_back(record(CODE_REPEAT_END, line, 0, number));
            break;
        case '|':
            list.push_back(record(CODE_REPEAT_ESCAPE, line));
            break;
        case '{':
            list.push_back(record(CODE_TUPLET_START, line));
            break;
        case '}':
            list.push_back(record(CODE_TUPLET_END, line, len));
            break;
        default:
            // The failure does not stop the loop: the word adds no record but still uses up a line
            // number.
            ADD_FAILURE() << "unknown word " << w;
        }
    }
    CommandRecord end = record(CMD_END, 0);
    list.push_back(end);
    return list;
}

// "48/24" for each record but the end record, which must close the list.
std::string describe(const RecordList& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        const CommandRecord& c = list[i];
        if (c.cmd == CMD_END) {
            // An end record anywhere but last fails here; a list without one is caught by the
            // check of out.back() in expand().
            EXPECT_EQ(i + 1, list.size());
            break;
        }
        char item[48];
        // %g drops trailing zeros, so a length of 24.0 reads "24" in the expected texts.
        std::snprintf(item, sizeof item, "%s%d/%g", text.empty() ? "" : " ", c.cmd, c.len);
        text += item;
    }
    return text;
}

class LegacyExpansionTest : public testing::Test {
  protected:
    std::string expand(const std::string& text) {
        RecordList out;
        expandRecords(out, records(text), SCORE, console.diag, LEGACY_EXPANSION);
        EXPECT_FALSE(out.empty());
        EXPECT_EQ(out.back().cmd, CMD_END);
        return describe(out);
    }
    // Taking the text also clears it, so the next check sees only what was reported since.
    std::string messages() { return std::exchange(console.text, std::string()); }

    test::Console console;
};

// The notation given to expand() and the describe() text expected from it.
struct ExpansionCase {
    const char* mml;
    const char* records;
};

TEST_F(LegacyExpansionTest, TupletsShareAmongNotesOfTheLowerCodesOnly) {
    // The length at "}" is split among the plain notes; rests, ties, note 130 and frequency notes
    // keep their own and take no share. In "{ c d r }4" the 48 counts go to c and d as 24 each,
    // and r stays 48.
    const ExpansionCase cases[] = {
        {"{ c d r }4", "48/24 50/24 252/48"},
        {"{ c ^8 d }4", "48/24 167/24 50/24"},
        {"{ r r }4", "252/48 252/48"},
        {"{ c h f }2", "48/96 130/48 176/48"},
        {"{ c d c }4", "48/16 50/16 48/16"},
        {"{ }4 c", "48/48"},
        {"{ r8 }4", "252/24"},
    };
    for (const ExpansionCase& c : cases) {
        EXPECT_EQ(expand(c.mml), c.records) << c.mml;
        EXPECT_EQ(messages(), "") << c.mml;
    }
}

TEST_F(LegacyExpansionTest, AnUnclosedTupletNamesTheScore) {
    // With no "}" there is no length to share, so both notes keep their written 24; the message
    // has the line of "{", word 2.
    EXPECT_EQ(expand("c { c8 d8"), "48/48 48/24 50/24");
    EXPECT_EQ(messages(), "Error  : song.mml      2: Data ended by Continuation note\n");
}

TEST_F(LegacyExpansionTest, CompileTimeRepeatsUseTheLegacyCodes) {
    // An escape ends the last pass: "[ c | d ]3" gives c d, c d, c.
    const ExpansionCase cases[] = {
        {"[ c d ]3", "48/48 50/48 48/48 50/48 48/48 50/48"},
        {"[ c | d ]3", "48/48 50/48 48/48 50/48 48/48"},
        {"[ [ c ]2 d ]2", "48/48 48/48 50/48 48/48 48/48 50/48"},
        {"[ { c d }4 ]2", "48/24 50/24 48/24 50/24"},
    };
    for (const ExpansionCase& c : cases) {
        EXPECT_EQ(expand(c.mml), c.records) << c.mml;
        EXPECT_EQ(messages(), "") << c.mml;
    }
    EXPECT_EQ(expand("c ]2 d"), "48/48 50/48");
    EXPECT_EQ(messages(), "Error  : inc.mml      2: Data ended by loop depth except 0\n");
    EXPECT_EQ(expand("[ c d"), "48/48 50/48");
    EXPECT_EQ(messages(), "Error  : song.mml      0: Data ended by loop depth except 0\n");
}

// An empty tuplet copies nothing and reports nothing, so the passes of the
// repeats around it end at once however many they are.
TEST_F(LegacyExpansionTest, RepeatsOfSilentTupletsEndAtOnce) {
    // Run in full, the nested counts would make 9999 to the fourth power, about 10^16 passes, and
    // the test would not finish.
    EXPECT_EQ(expand("[ [ [ [ { }4 ]9999 ]9999 ]9999 ]9999 c"), "48/48");
    EXPECT_EQ(messages(), "");
    // Silent tuplets beside a note must not cut the repeat short: c still sounds in all three
    // passes.
    EXPECT_EQ(expand("[ { }4 c | { }4 ]3"), "48/48 48/48 48/48");
    EXPECT_EQ(messages(), "");
}

} // namespace
} // namespace velmoc
