#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "base/diagnostics.h"
#include "compiler/expansion.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

const char* const SCORE = "song.mml";
// The score a track's own end record stands for.
const char* const TRACK_SCORE = "score.mml";

CommandRecord record(int32_t code, int line, double len = 0, int32_t param = PARAM_OMITTED) {
    return test::recordAt(SCORE, line, code, len, param);
}

// Records from a short notation, one per blank-separated word, numbered from
// line 1: notes "c" to "b" with an optional divisor, "r", "k", "w", "^N",
// "[", "]N", "|", "{", "}N", "!", "L", "|:", ":|N", "\", "vN". The end record
// of the track follows.
RecordList records(const std::string& text) {
    static const std::string letters = "c d ef g a b";
    RecordList list;
    std::istringstream in(text);
    int line = 0;
    for (std::string w; in >> w;) {
        ++line;
        const std::string rest = w.substr(1);
        const bool numbered = !rest.empty() && rest[0] >= '0' && rest[0] <= '9';
        const int32_t number = numbered ? std::stoi(rest) : 0;
        const double len = numbered ? 192.0 / number : 48;
        const size_t note = letters.find(w[0]);
        if (w == "|:") {
            list.push_back(record(CMD_DRIVER_REPEAT_START, line));
        } else if (w.rfind(":|", 0) == 0) {
            list.push_back(record(CMD_DRIVER_REPEAT_END, line, 0, std::stoi(w.substr(2))));
        } else if (note != std::string::npos && w[0] != ' ') {
            list.push_back(record(static_cast<int32_t>(32 + note), line, len));
        } else if (w[0] == 'r' || w[0] == 'k' || w[0] == 'w' || w[0] == '^') {
            const int32_t code = w[0] == 'r'   ? CMD_REST
                                 : w[0] == 'k' ? CMD_RELEASE
                                 : w[0] == 'w' ? CMD_WAIT
                                               : CMD_TIE;
            list.push_back(record(code, line, len));
        } else if (w == "[") {
            list.push_back(record(CMD_REPEAT_START, line));
        } else if (w[0] == ']') {
            list.push_back(record(CMD_REPEAT_END, line, 0, number));
        } else if (w == "|") {
            list.push_back(record(CMD_REPEAT_ESCAPE, line));
        } else if (w == "{") {
            list.push_back(record(CMD_TUPLET_START, line));
        } else if (w[0] == '}') {
            list.push_back(record(CMD_TUPLET_END, line, len));
        } else if (w == "!") {
            list.push_back(record(CMD_END, line));
        } else if (w == "L") {
            list.push_back(record(CMD_LOOP_POINT, line));
        } else if (w == "\\") {
            list.push_back(record(CMD_DRIVER_REPEAT_ESCAPE, line));
        } else if (w[0] == 'v') {
            list.push_back(record(CMD_VOLUME, line, 0, number));
        } else {
            ADD_FAILURE() << "unknown word " << w;
        }
    }
    list.push_back(record(CMD_END, 0));
    return list;
}

// "c" for a quarter c, "c/16" for other lengths, a code for other records,
// "@N" after a record that does not come from line N of its source (the
// expansion copies records, so the line tells which one).
std::string describe(const RecordList& list) {
    static const char* const names[] = {"c",  "c+", "d",  "d+", "e",  "f",
                                        "f+", "g",  "g+", "a",  "a+", "b"};
    std::string text;
    for (const CommandRecord& c : list) {
        if (!text.empty()) {
            text += ' ';
        }
        if (c.cmd >= 32 && c.cmd < 44) {
            text += names[c.cmd - 32];
            if (c.len != 48) {
                char len[32];
                std::snprintf(len, sizeof len, "/%g", c.len);
                text += len;
            }
        } else {
            text += std::to_string(c.cmd);
        }
    }
    return text;
}

class ExpansionTest : public testing::Test {
  protected:
    RecordList expand(const RecordList& in) {
        RecordList out;
        expandRecords(out, in, TRACK_SCORE, console.diag);
        return out;
    }
    std::string expanded(const std::string& text) { return describe(expand(records(text))); }

    std::string messages() { return std::exchange(console.text, std::string()); }

    static std::string error(const char* file, int line, const char* text) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "Error  : %s %6d: %s\n", file, line, text);
        return buf;
    }

    test::Console console;
};

struct Case {
    const char* in;
    const char* out;
};

TEST_F(ExpansionTest, CompileTimeRepeats) {
    const Case cases[] = {
        {"[ c d ]3", "c d c d c d 255"},
        {"[ c | d ]3", "c d c d c 255"},
        {"[ c | d ]2", "c d c 255"},
        {"[ [ c ]2 d ]2", "c c d c c d 255"},
        {"[ c [ d | e ]2 f ]2", "c d e d f c d e d f 255"},
        {"[ c | ]3 d", "c c c d 255"},
        {"[ | c ]3", "c c 255"},
        {"[ c | | d ]2", "c d c 255"},
        {"[ c [ | ]3 [ ]2 d ]2", "c d c d 255"},
        {"[ ]5 c [ [ | ]2 | ]3 d", "c d 255"},
        {"[ c [ ]2 | d ]2 e", "c d c e 255"},
        {"[ L |: c \\ d :|2 ]2", "160 183 c 185 d 184 160 183 c 185 d 184 255"},
        {"[ v10 c ]2", "151 c 151 c 255"},
        {"|: c \\ d :|3", "183 c 185 d 184 255"},
        {"c ! d", "c 255"},
        {"[ c ! d ]2", "c 255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expanded(c.in), c.out) << c.in;
    }
    EXPECT_EQ(messages(), error(SCORE, 3, "Data ended by loop depth except 0"));
}

TEST_F(ExpansionTest, RecordsAreCopiedWhole) {
    RecordList in = records("[ c ]2");
    in[1].param[CMD_PARAM_COUNT - 1] = 77;
    in[1].lfrm = 3;
    const RecordList out = expand(in);
    ASSERT_EQ(out.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(out[i].line, 2);
        EXPECT_STREQ(out[i].filename, SCORE);
        EXPECT_EQ(out[i].param[CMD_PARAM_COUNT - 1], 77);
        EXPECT_EQ(out[i].lfrm, 3);
    }
    EXPECT_EQ(out[2].line, 0);
}

TEST_F(ExpansionTest, StrayRepeatMarks) {
    EXPECT_EQ(expanded("c ]2 d"), "c d 255");
    EXPECT_EQ(messages(), error(SCORE, 2, "Data ended by loop depth except 0"));
    EXPECT_EQ(expanded("c | d | e"), "c d e 255");
    EXPECT_EQ(messages(), error(SCORE, 2, "Data ended by loop depth except 0") +
                              error(SCORE, 4, "Data ended by loop depth except 0"));
}

TEST_F(ExpansionTest, DataEndingInsideARepeat) {
    // The track's end names the score; a "!" names itself.
    EXPECT_EQ(expanded("[ c d"), "c d 255");
    EXPECT_EQ(messages(), error("score.mml", 0, "Data ended by loop depth except 0"));
    RecordList in = records("[ [ c ! d ]2 ]2");
    in[3].filename = "inc.mml";
    in[3].line = 9;
    EXPECT_EQ(describe(expand(in)), "c 255");
    EXPECT_EQ(messages(), error("inc.mml", 9, "Data ended by loop depth except 0"));
}

TEST_F(ExpansionTest, Tuplets) {
    const Case cases[] = {
        {"{ c d e }4", "c/16 d/16 e/16 255"},
        {"{ c8 d2 e }4", "c/16 d/16 e/16 255"},
        {"{ c d e }", "c/16 d/16 e/16 255"},
        {"{ c d e d c }4", "c/9.6 d/9.6 e/9.6 d/9.6 c/9.6 255"},
        {"{ c ^8 d }4", "c/24 254 d/24 255"},
        {"{ c [ d ]2 }4", "c/24 161 d/24 162 255"},
        {"[ { c d }4 ]2", "c/24 d/24 c/24 d/24 255"},
        {"} c", "165 c 255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expanded(c.in), c.out) << c.in;
    }
    EXPECT_EQ(messages(), "");
    const RecordList out = expand(records("{ r c k w }2"));
    ASSERT_EQ(out.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i].len, 24) << i;
    }
    // A tie keeps only its place.
    RecordList in = records("{ c ^8 d }4");
    in[2].frm = 6;
    const RecordList tie = expand(in);
    EXPECT_EQ(tie[1].cmd, CMD_IGNORE);
    EXPECT_EQ(tie[1].line, 3);
    EXPECT_EQ(tie[1].len, 0);
    EXPECT_EQ(tie[1].frm, 0);
}

TEST_F(ExpansionTest, TupletErrorsNameTheOpeningBrace) {
    EXPECT_EQ(expanded("c { }4"), "c 255");
    EXPECT_EQ(messages(), error(SCORE, 2, "Tuplet {} empty"));
    EXPECT_EQ(expanded("{ v10 ^8 }4"), "151 254 255");
    EXPECT_EQ(messages(), error(SCORE, 1, "Tuplet {} empty"));
    RecordList in = records("{ c8 d");
    in[0].filename = "inc.mml";
    in[0].line = 4;
    EXPECT_EQ(describe(expand(in)), "c/24 d 255");
    EXPECT_EQ(messages(), error("inc.mml", 4, "Data ended by Continuation note"));
    // Each pass resolves the tuplet again.
    EXPECT_EQ(expanded("[ { }4 ]3"), "255");
    const std::string empty = error(SCORE, 2, "Tuplet {} empty");
    EXPECT_EQ(messages(), empty + empty + empty);
}

// The expansion as a straightforward recursion over the records; the
// explicit stack must give the same records and messages in the same order.
// `nest` is the depth of the repeats being expanded.
const CommandRecord* reference(RecordList& out, const CommandRecord* ptr, int32_t& nest,
                               Diagnostics& diag) {
    int32_t loop = 0;
    const CommandRecord* end = nullptr;
    const CommandRecord* const top = ptr;
    for (;;) {
        switch (ptr->cmd) {
        case CMD_REPEAT_START: {
            ++ptr;
            ++nest;
            const CommandRecord* next = reference(out, ptr, nest, diag);
            if (next == nullptr) {
                return nullptr;
            }
            ptr = next;
            --nest;
            break;
        }
        case CMD_REPEAT_END:
            if (nest <= 0) {
                diag.reportError(ERR_LOOP_DEPTH_NOT_ZERO, ptr->filename, ptr->line);
                ++ptr;
                break;
            }
            if (loop == 0) {
                loop = ptr->param[0];
                end = ptr + 1;
            }
            if (loop == 1) {
                return end;
            }
            ptr = top;
            --loop;
            break;
        case CMD_REPEAT_ESCAPE:
            if (nest <= 0) {
                diag.reportError(ERR_LOOP_DEPTH_NOT_ZERO, ptr->filename, ptr->line);
            } else if (loop == 1 && end != nullptr) {
                return end;
            }
            ++ptr;
            break;
        case CMD_TUPLET_START: {
            const CommandRecord* open = ptr++;
            const CommandRecord* close = ptr;
            int members = 0;
            for (; close->cmd != CMD_TUPLET_END && close->cmd != CMD_END; ++close) {
                members += isNote(close->cmd) || close->cmd == CMD_REST ||
                                   close->cmd == CMD_RELEASE || close->cmd == CMD_WAIT
                               ? 1
                               : 0;
            }
            if (close->cmd == CMD_END) {
                diag.reportError(ERR_CONTINUATION_NOTE_ENDED, open->filename, open->line);
                break;
            }
            if (members == 0) {
                diag.reportError(ERR_TUPLET_EMPTY, open->filename, open->line);
            }
            for (; ptr != close; ++ptr) {
                CommandRecord c = *ptr;
                if (isNote(c.cmd) || c.cmd == CMD_REST || c.cmd == CMD_RELEASE ||
                    c.cmd == CMD_WAIT) {
                    c.len = close->len / members;
                } else if (c.cmd == CMD_TIE) {
                    c.cmd = CMD_IGNORE;
                    c.len = c.frm = 0;
                }
                out.push_back(c);
            }
            ++ptr;
            break;
        }
        case CMD_END:
            out.push_back(*ptr);
            if (nest != 0) {
                diag.reportError(ERR_LOOP_DEPTH_NOT_ZERO,
                                 ptr->line == 0 ? TRACK_SCORE : ptr->filename, ptr->line);
            }
            return nullptr;
        default:
            out.push_back(*ptr++);
            break;
        }
    }
}

TEST_F(ExpansionTest, SameOrderAsTheRecursion) {
    const char* const words[] = {"c", "d8", "r",  "^8", "[",  "[", "]2", "]3", "|",
                                 "|", "{",  "}4", "L",  "v1", "!", "[",  "]2", "|"};
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 18);
        for (int i = 0; i < count; ++i) {
            const size_t pick = random() % (sizeof words / sizeof words[0]);
            if (pick == 14 && random() % 4 != 0) {
                continue; // "!" only now and then
            }
            text += words[pick];
            text += ' ';
        }
        const RecordList in = records(text);
        int32_t nest = 0;
        RecordList want;
        test::Console reference_console;
        reference(want, in.data(), nest, reference_console.diag);
        const std::string want_messages = reference_console.text;
        const std::string want_text = describe(want);
        const RecordList got = expand(in);
        ASSERT_EQ(describe(got), want_text) << "'" << text << "'";
        ASSERT_EQ(messages(), want_messages) << "'" << text << "'";
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].line, want[i].line) << "'" << text << "' record " << i;
        }
    }
}

RecordList nested(int levels, bool note, int32_t count) {
    RecordList in;
    for (int i = 0; i < levels; ++i) {
        in.push_back(record(CMD_REPEAT_START, 1));
    }
    if (note) {
        in.push_back(record(32, 2, 48));
    }
    for (int i = 0; i < levels; ++i) {
        in.push_back(record(CMD_REPEAT_END, 3, 0, count));
    }
    in.push_back(record(CMD_END, 0));
    return in;
}

double secondsFor(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(ExpansionTest, AFullListIsRefusedAtOnce) {
    RecordList out;
    const double seconds =
        secondsFor([&] { out = expand(records("[ [ [ [ c ]255 ]255 ]255 ]255")); });
    EXPECT_LT(seconds, 1);
    EXPECT_EQ(describe(out), "255");
    EXPECT_EQ(out.back().line, 0);
    EXPECT_EQ(messages(), error(SCORE, 5, "Track data too long"));
    EXPECT_EQ(console.diag.error_reported, 1);
}

TEST_F(ExpansionTest, AListMayHoldTheLimitExactly) {
    RecordList in = records("[ c ]1048576");
    RecordList out = expand(in);
    EXPECT_EQ(out.size(), CMD_LIST_MAX + 1);
    EXPECT_EQ(messages(), "");
    // A repeat that would pass the limit is refused before it is copied:
    // the list ends before it.
    in = records("[ c ]1048577");
    out = expand(in);
    EXPECT_EQ(describe(out), "255");
    EXPECT_EQ(messages(), error(SCORE, 2, "Track data too long"));
    // Inside a tuplet as well.
    out = expand(records("[ c ]1048575 { d e }4"));
    EXPECT_EQ(out.size(), CMD_LIST_MAX + 1);
    EXPECT_EQ(out[CMD_LIST_MAX - 1].cmd, 34);
    EXPECT_EQ(messages(), error(SCORE, 6, "Track data too long"));
}

// A repeat that would pass the limit is refused before anything of it is
// copied, at the record that would have been the first one too many: full
// passes skip the "|", the last stops at it, and a tuplet's members count one
// by one. The list ends before the repeat.
TEST_F(ExpansionTest, ARepeatTooLongIsRefusedAtTheRecordThatWouldPass) {
    struct Refusal {
        const char* score;
        int line; // of the record refused, 0 for none
        size_t kept;
    };
    const Refusal cases[] = {
        // 9 records a full pass, 8 the last (c, d e three times, f):
        // 9 * 116507 + 8 = 1048571 records fit.
        {"[ c [ d e ]3 f | g ]116508", 0, 1048571},
        // 9 * 116508 = 1048572 before the last pass, which holds the one
        // too many at its index 4: the second e.
        {"[ c [ d e ]3 f | g ]116509", 5, 0},
        // 3 a pass: 1048575 before the last, whose index 1 is the tuplet's d.
        {"[ c { d e }4 ]349526", 4, 0},
        // Two records before leave room for 1048574 = 2 * 524287: the last
        // pass's first record.
        {"c c [ d e ]524288", 4, 2},
    };
    for (const Refusal& r : cases) {
        const RecordList out = expand(records(r.score));
        EXPECT_EQ(out.size(), r.kept + 1) << r.score;
        EXPECT_EQ(out.back().cmd, CMD_END) << r.score;
        EXPECT_EQ(messages(), r.line == 0 ? "" : error(SCORE, r.line, "Track data too long"))
            << r.score;
    }
}

TEST_F(ExpansionTest, NestingIsBounded) {
    // Ten thousand levels are taken (here refused, as 2 to the 10,000th
    // notes pass the list's limit).
    RecordList out = expand(nested(NEST_MAX, true, 2));
    EXPECT_EQ(describe(out), "255");
    EXPECT_EQ(messages(), error(SCORE, 2, "Track data too long"));
    // Empty levels cost nothing, however often they would be played.
    const double seconds = secondsFor([&] { out = expand(nested(NEST_MAX, false, 255)); });
    EXPECT_LT(seconds, 5);
    EXPECT_EQ(describe(out), "255");
    EXPECT_EQ(messages(), "");
    // The level past the limit is refused, empty or not.
    for (bool note : {false, true}) {
        RecordList in = nested(NEST_MAX + 1, note, 2);
        in[NEST_MAX].line = 7;
        out = expand(in);
        EXPECT_EQ(describe(out), "255") << note;
        EXPECT_EQ(messages(), error(SCORE, 7, "Track data too long")) << note;
    }
}

TEST_F(ExpansionTest, EmptyTupletsInRepeatsAreBounded) {
    // Each pass reports the empty pair; passes past the list's size end the
    // track as a full list would, however many passes the counts ask for.
    RecordList out;
    const double seconds = secondsFor(
        [&] { out = expand(records("[ [ [ { }4 ]2147483647 ]2147483647 ]2147483647")); });
    EXPECT_LT(seconds, 20);
    EXPECT_EQ(describe(out), "255");
    const std::string printed = messages();
    const std::string empty = error(SCORE, 4, "Tuplet {} empty");
    const std::string refused = error(SCORE, 4, "Track data too long");
    ASSERT_EQ(printed.size(), CMD_LIST_MAX * empty.size() + refused.size());
    EXPECT_EQ(printed.substr(0, empty.size()), empty);
    EXPECT_EQ(printed.substr(printed.size() - refused.size() - empty.size()), empty + refused);
}

TEST_F(ExpansionTest, UnclosedTupletsInRepeatsAreBounded) {
    // A "{" that no "}" closes is reported on each pass and writes nothing:
    // its reports are bounded as an empty pair's are, and the passes copy
    // the "c" after it until then (one a pass of the inner repeat).
    RecordList out;
    const double seconds =
        secondsFor([&] { out = expand(records("[ [ { c ]2147483647 ]2147483647")); });
    EXPECT_LT(seconds, 20);
    const std::string printed = messages();
    const std::string unclosed = error(SCORE, 3, "Data ended by Continuation note");
    const std::string refused = error(SCORE, 3, "Track data too long");
    ASSERT_EQ(printed.size(), CMD_LIST_MAX * unclosed.size() + refused.size());
    EXPECT_EQ(printed.substr(printed.size() - refused.size() - unclosed.size()),
              unclosed + refused);
    EXPECT_EQ(out.size(), CMD_LIST_MAX + 1);
    EXPECT_EQ(out.back().cmd, CMD_END);
}

} // namespace
} // namespace velmoc
