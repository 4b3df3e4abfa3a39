// The definition walk that every numbered-definition parser shares: it finds
// the definitions of one kind in a classified line table (included tables at
// their #INCLUDE line), feeds their tokens to the kind's rules across
// continuation lines, and reports errors on the line the kind's reporting
// style names.
//
// The lines a walk looks at are found once per run: a DefinitionIndex built
// over the score's table holds them, and every kind's walk goes over it alone
// instead of over every line of the score and its includes.
//
// A parser derives from DefinitionKind, passing the run's diagnostics, its
// line status, its definition error and its reporting style, implements the
// hooks, and calls walkDefinitions(index, kind) once over the score's index:
//
//   class ToneKind : public DefinitionKind {
//   public:
//       explicit ToneKind(Diagnostics& diag)
//           : DefinitionKind(diag, STATUS_TONE, ERR_PSG_TONE_WRONG, Reporting::FIRST_LINE) {}
//       void begin(int no, const SourcePlace& first) override; // warn, start row `no` afresh
//       ErrorNo value(Scanner& scan) override;                     // one token; NO_ERROR or an
//       error ErrorNo end() override;                                    // at "}"; NO_ERROR or an
//       error void fail() override;                                  // the row becomes undefined
//   };
//
// The walk reports every error a hook returns (and the kind's error for an
// incomplete definition and for a further line that no definition used), then
// calls fail(); the hooks themselves only report what they check in finish().
// A report that names a definition's first line points at the definition's
// start; one that names the line being read, at the value it stopped at (or
// at the "}"); the line past a table's end has no column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/diagnostics.h"
#include "source/reader.h"
#include "source/scanner.h"

namespace velmoc {

// Which line a definition's messages name, and where the walk goes on after
// an error.
enum class Reporting {
    // Every message names the definition's first line; after an error the
    // walk goes on with the line after the first line, so the block's further
    // lines are each reported once more as lines that no definition used.
    FIRST_LINE,
    // A bad or surplus value and an incomplete definition name the line being
    // read; a check at "}" names the first line; after an error the walk goes
    // on after the last line the definition used.
    CURRENT_LINE,
};

// How a program reads its definitions, where the two programs differ.
struct DefinitionDialect {
    bool warn_redefined;  // a number defined a second time is warned about
    bool counts_checked;  // "}" demands enough LFO values and a full FDS wave
    bool empty_sequences; // "}" of a sequence without values still stores its end
    int32_t tone_max;     // the highest "@" value
};
constexpr DefinitionDialect VELMOC_DEFINITIONS{true, true, false, 7};
constexpr DefinitionDialect LEGACY_DEFINITIONS{false, false, true, 3};

// What a hook returns when nothing is wrong; any other result is the number
// of the error to report, and the definition fails.

// The rules of one definition kind.
class DefinitionKind {
  public:
    DefinitionKind(Diagnostics& diag, int status, ErrorNo error, Reporting reporting)
        : diag(diag), status(status), error(error), reporting(reporting) {}
    virtual ~DefinitionKind() = default;

    // The first line of definition number `no` (already inside its range),
    // `first` the definition's start: warn about a number used twice and
    // start its row afresh.
    virtual void begin(int no, const SourcePlace& first) = 0;
    // One token at the cursor, which is neither a blank, a comment, "}" nor
    // the line's end; the scanner passes what it used. Blanks and one comma
    // after the token are passed by the walk.
    virtual ErrorNo value(Scanner& scan) = 0;
    // The closing "}"; an error here names the definition's first line.
    virtual ErrorNo end() = 0;
    // Makes the row undefined again after an error has been reported.
    virtual void fail() = 0;
    // After every definition, complete or failed; `reached` is where the
    // walk has got to (the "}" of a complete definition; for a failed one the
    // definition's start under FIRST_LINE, the value or "}" the definition
    // stopped at, or the line past the table's end, under CURRENT_LINE).
    virtual void finish(const SourcePlace& reached) { (void)reached; }

    Diagnostics& diag; // where the walk and the hooks report
    // The first lines' status, a definition status (STATUS_DEFINITION_BIT set);
    // further lines carry it with bit 31.
    const int status;
    const ErrorNo error; // the definition error of the kind
    const Reporting reporting;
};

// The lines of a classified score that definitions are read from: of the
// score's line table and of every table included from it, the first lines of
// definitions, their further lines and the #INCLUDE lines that bring in a
// table, each table's in line order. It borrows the tables, which must
// outlive it; their statuses must not change while it is in use.
class DefinitionIndex {
  public:
    // One indexed line of a table.
    struct Entry {
        int record; // the line's record number in its table
        int status; // the line's status
        // An #INCLUDE line's table; 0 for any other line (table 0, the
        // score's, is included by none).
        size_t included;
    };
    // The entries one kind's walk stops at: the first and further lines of
    // its definitions and every #INCLUDE line, in line order.
    struct Stops {
        int status; // the kind's
        std::vector<size_t> at;
    };
    // The indexed lines of one line table.
    struct Table {
        LineRecord* line_table = nullptr;
        std::vector<Entry> entries;
        // For each entry and for the end, the first entry at or after it that
        // continues a definition of any kind; entries.size() when none does.
        std::vector<size_t> next_continuation;
        // For each kind that has lines in the table.
        std::vector<Stops> kinds;
        // Where a kind without lines in the table stops.
        std::vector<size_t> includes;

        const std::vector<size_t>& stopsOf(int status) const;
    };

    explicit DefinitionIndex(LineRecord* line_table);

    // Table 0 is the score's.
    const Table& table(size_t t) const { return tables_[t]; }

  private:
    size_t add(LineRecord* line_table);

    std::vector<Table> tables_;
};

// Reads every definition of `kind` in the index, in line order, entering each
// included table completely at its #INCLUDE line.
void walkDefinitions(const DefinitionIndex& index, DefinitionKind& kind);

} // namespace velmoc
