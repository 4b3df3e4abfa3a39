// Repeat and tuplet expansion: copies a track's analyzed records into a
// second list with compile-time repeats unrolled and tuplets shared out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/diagnostics.h"
#include "compiler/command.h"

namespace velmoc {

// Compile-time repeats nest at most this deep.
constexpr int32_t NEST_MAX = 10000;

// Where the expansions of the two programs differ: the codes of the marks
// they resolve, which records share a tuplet's length, and what they do with
// ties inside tuplets and with tuplets that are empty or never closed.
struct ExpansionRules {
    int32_t repeat_start;  // "["
    int32_t repeat_end;    // "]"
    int32_t repeat_escape; // "|"
    int32_t tuplet_start;  // "{"
    int32_t tuplet_end;    // "}"
    int32_t tie;           // "^"
    bool (*is_tuplet_member)(int32_t code);
    bool tuplet_ties_ignored;      // a tie in a tuplet becomes an ignored record
    bool empty_tuplet_reported;    // "Tuplet {} empty"
    bool unclosed_names_the_score; // "Data ended by Continuation note" names the
                                   // score and the line of the "{", not its own file
    bool operator==(const ExpansionRules&) const = default;
};

// The rules of velmoc's score language.
extern const ExpansionRules VELMOC_EXPANSION;

// What a record means to the expansion (the codes of the rules, sorted).
enum class ExpansionRole : uint8_t;

// The tables the expansion keeps per record of a list. A set serves one list
// at a time; its storage is reused for the next instead of allocated again.
struct ExpansionTables {
    std::vector<ExpansionRole> roles;
    std::vector<uint32_t> members;      // tuplet members before each record
    std::vector<uint32_t> tuplet_close; // the first "}" or end record at or after each
    std::vector<uint32_t> run_end;      // where a run of idle records ends
    std::vector<char> run_has_bar;      // whether that run holds a "|" of its own level
    // The role of each command code below a bound, and whether it is a tuplet
    // member, under the rules they were made for.
    std::vector<uint8_t> code_kinds;
    std::optional<ExpansionRules> code_kinds_rules;
};

// `in` ends with an end record; `out` receives the expanded records and
// always ends with an end record. A list that would pass CMD_LIST_MAX records,
// or a pass report (see expandPrepared) past that many, reports "Track data
// too long" and ends there. Repeats still open at the
// track's end are reported at the end record, or with `score` and line 0 when
// the end record came from no "!".
void expandRecords(RecordList& out, const RecordList& in, const char* score, Diagnostics& diag);
// The same with the rules of another score language.
void expandRecords(RecordList& out, const RecordList& in, const char* score, Diagnostics& diag,
                   const ExpansionRules& rules);
// The same in two steps: the tables of `in` made first (right after the
// analysis, say), then the expansion with them. `pass_reports` counts the
// reports made on every pass over an item that writes nothing (a "{}" pair,
// a "{" never closed) in every track of the song: past CMD_LIST_MAX of them
// the track is refused as too long, so that a short score cannot print
// without end, however many tracks repeat them. False when the track was
// refused (too long, or nested too deep): it goes no further.
void prepareExpansion(const RecordList& in, const ExpansionRules& rules, ExpansionTables& tables);
bool expandPrepared(RecordList& out, const RecordList& in, const char* score, Diagnostics& diag,
                    const ExpansionRules& rules, ExpansionTables& tables, size_t& pass_reports);

} // namespace velmoc
