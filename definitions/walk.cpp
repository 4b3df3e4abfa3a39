#include "definitions/walk.h"

#include <cctype>
#include <utility>

#include "source/classifier.h"
#include "source/strings.h"

namespace velmoc {

namespace {

using Table = DefinitionIndex::Table;

// Whether a walk may look at the line: a definition's first or further line
// (further lines carry bit 31), or an #INCLUDE line that brought in a table.
bool isIndexed(const LineRecord& l) {
    return l.status < 0 || (l.status & STATUS_DEFINITION_BIT) != 0 ||
           (l.status == STATUS_INCLUDE && l.inc_ptr != nullptr);
}

// For each entry, the first entry at or after it that continues a definition
// (one past the last entry when none does). A definition whose "}" the
// parser never sees would otherwise pass over every later entry one by one,
// once per such definition.
std::vector<size_t> nextContinuations(const Table& t) {
    const size_t count = t.entries.size();
    std::vector<size_t> next(count + 1, count);
    for (size_t i = count; i-- > 0;) {
        next[i] = t.entries[i].status < 0 ? i : next[i + 1];
    }
    return next;
}

// The record of an entry; one past the table's last record for the end.
int recordOf(const Table& t, size_t pos) {
    return pos < t.entries.size() ? t.entries[pos].record : t.line_table[0].line + 1;
}

// Record numbers are line numbers, so the place past the last record is still
// a line of the same file; it has no column.
SourcePlace placeOf(const Table& t, size_t pos) {
    const int index = recordOf(t, pos);
    if (index <= t.line_table[0].line) {
        return {t.line_table[index].filename, t.line_table[index].line};
    }
    return {t.line_table[0].filename, index};
}

// The scanner of entry `pos`'s text: a first line's from its "{", a further
// line's from its first byte that is no blank.
Scanner scannerOf(const Table& t, size_t pos) {
    const LineRecord& l = t.line_table[t.entries[pos].record];
    return Scanner(l.str, {l.filename, l.line, columnIn(t.line_table[0].str, l.str)});
}

// Where the definition of entry `pos` starts: at the first byte of its first
// line that is no blank, the "@" of its name.
SourcePlace startOf(const Table& t, size_t pos) {
    const LineRecord& l = t.line_table[t.entries[pos].record];
    const int brace = columnIn(t.line_table[0].str, l.str);
    Scanner line(l.str - (brace - 1), {l.filename, l.line, 1});
    line.skipBlanks();
    return line.place();
}

// Reads the definition whose first line is entry `pos` and returns the entry
// after which the walk goes on. Only further lines are read on the way: the
// other lines of the index that it passes over are skipped, as every line
// outside the index is.
size_t readDefinition(const Table& t, size_t pos, DefinitionKind& kind) {
    const size_t end = t.entries.size();
    const LineRecord& head = t.line_table[t.entries[pos].record];
    const SourcePlace first = startOf(t, pos);
    kind.begin(head.param, first);
    kind.diag.notice(
        {.kind = NoticeKind::DEFINITION, .place = first, .code = kind.status, .value = head.param});
    Scanner scan = scannerOf(t, pos);
    scan.advance(); // past the "{"
    size_t at = pos;
    ErrorNo error = NO_ERROR;
    bool at_brace = false;
    SourcePlace stopped; // the "}", the value refused or the place past the table's end
    for (;;) {
        scan.skipBlanksAndComment();
        if (scan.peek() == '}') {
            at_brace = true;
            stopped = scan.place();
            error = kind.end();
            break;
        }
        if (scan.atEnd()) {
            at = t.next_continuation[at + 1];
            if (at == end) {
                stopped = placeOf(t, at);
                error = kind.error;
                break;
            }
            scan = scannerOf(t, at);
        } else {
            stopped = scan.place();
            const char prefix = scan.peek();
            const bool empty_prefix = (prefix == 'x' || prefix == '$') &&
                                      !std::isxdigit(static_cast<unsigned char>(scan.peek(1)));
            error = kind.value(scan);
            if (error != NO_ERROR) {
                break;
            }
            if (empty_prefix) {
                kind.diag.notice({NoticeKind::EMPTY_NUMBER, stopped, prefix});
            }
        }
        scan.skipBlanksAndComment();
        scan.skip(',');
    }
    size_t reached = at;
    SourcePlace reached_place = stopped;
    if (error != NO_ERROR) {
        const bool at_first = kind.reporting == Reporting::FIRST_LINE || at_brace;
        kind.diag.reportError(error, at_first ? first : stopped);
        kind.fail();
        if (kind.reporting == Reporting::FIRST_LINE) {
            reached = pos;
            reached_place = first;
        }
    }
    kind.finish(reached_place);
    return reached;
}

// A kind's stops begin with the #INCLUDE lines met before its first line.
std::vector<size_t>& stopsFor(Table& t, int status) {
    for (DefinitionIndex::Stops& kind : t.kinds) {
        if (kind.status == status) {
            return kind.at;
        }
    }
    t.kinds.push_back({status, t.includes});
    return t.kinds.back().at;
}

// Every kind stops at an #INCLUDE line; a first or further line is its own
// kind's alone.
void addStop(Table& t, size_t pos) {
    const DefinitionIndex::Entry& e = t.entries[pos];
    if (e.included != 0) {
        t.includes.push_back(pos);
        for (DefinitionIndex::Stops& kind : t.kinds) {
            kind.at.push_back(pos);
        }
    } else {
        stopsFor(t, e.status & ~STATUS_CONTINUATION).push_back(pos);
    }
}

// Goes over the lines of the table that the kind looks at, in line order;
// the lines a definition passed over are not looked at again.
void walkTable(const DefinitionIndex& index, size_t table, DefinitionKind& kind) {
    const Table& t = index.table(table);
    const std::vector<size_t>& stops = t.stopsOf(kind.status);
    for (size_t i = 0; i < stops.size(); ++i) {
        const DefinitionIndex::Entry& e = t.entries[stops[i]];
        if (e.status == kind.status) {
            const size_t reached = readDefinition(t, stops[i], kind);
            while (i + 1 < stops.size() && stops[i + 1] <= reached) {
                ++i;
            }
        } else if (e.status == continuationOf(kind.status)) {
            kind.diag.reportError(kind.error, scannerOf(t, stops[i]).place());
        } else if (e.included != 0) {
            // Include levels are bounded by the classifier, so is this depth.
            walkTable(index, e.included, kind);
        }
    }
}

} // namespace

DefinitionIndex::DefinitionIndex(LineRecord* line_table) {
    add(line_table);
}

const std::vector<size_t>& DefinitionIndex::Table::stopsOf(int status) const {
    for (const Stops& kind : kinds) {
        if (kind.status == status) {
            return kind.at;
        }
    }
    return includes;
}

// Tables are numbered in the order their #INCLUDE lines are reached, the
// score's first. A table is filled in apart and moved into its place, since
// the tables it includes are added while it is being read.
size_t DefinitionIndex::add(LineRecord* line_table) {
    const size_t number = tables_.size();
    tables_.emplace_back();
    Table t;
    t.line_table = line_table;
    for (int i = 1; i <= line_table[0].line; ++i) {
        const LineRecord& l = line_table[i];
        if (!isIndexed(l)) {
            continue;
        }
        const bool includes = l.status == STATUS_INCLUDE && l.inc_ptr != nullptr;
        // Include levels are bounded by the classifier, so is this depth.
        t.entries.push_back({i, l.status, includes ? add(l.inc_ptr) : 0});
        addStop(t, t.entries.size() - 1);
    }
    t.next_continuation = nextContinuations(t);
    tables_[number] = std::move(t);
    return number;
}

void walkDefinitions(const DefinitionIndex& index, DefinitionKind& kind) {
    walkTable(index, 0, kind);
}

} // namespace velmoc
