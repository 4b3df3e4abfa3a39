#include "definitions/walk.h"

#include <vector>

#include "source/classifier.h"
#include "source/strings.h"

namespace velmoc {

namespace {

// Record numbers are line numbers, so the place past the last record is still
// a line of the same file.
WalkPlace placeOf(const LINE* lptr, int index) {
    if (index <= lptr[0].line) {
        return {lptr[index].filename, lptr[index].line};
    }
    return {lptr[0].filename, index};
}

// For each record, the first record at or after it that continues a
// definition (one past the last record when none does). A definition whose
// "}" the parser never sees would otherwise pass over every later line one
// by one, once per such definition.
std::vector<int> nextContinuations(const LINE* lptr) {
    const int last = lptr[0].line;
    std::vector<int> next(static_cast<size_t>(last) + 2, last + 1);
    for (int i = last; i >= 1; --i) {
        next[static_cast<size_t>(i)] = lptr[i].status < 0 ? i : next[static_cast<size_t>(i) + 1];
    }
    return next;
}

// Reads the definition whose first line is record `line` and returns the
// record after which the walk goes on.
int readDefinition(LINE* lptr, int line, DefinitionKind& kind, const std::vector<int>& next) {
    const int last = lptr[0].line;
    const WalkPlace first = placeOf(lptr, line);
    kind.begin(lptr[line].param, first);
    char* ptr = lptr[line].str + 1; // past the "{"
    int offset = 0;
    int error = WALK_OK;
    bool at_brace = false;
    for (;;) {
        ptr = skipSpace(ptr);
        if (*ptr == '}') {
            at_brace = true;
            error = kind.end();
            break;
        }
        if (*ptr == '\0') {
            // Lines that do not continue the definition are passed over.
            offset = next[static_cast<size_t>(line + offset + 1)] - line;
            if (line + offset > last) {
                error = kind.error;
                break;
            }
            ptr = lptr[line + offset].str;
        } else {
            error = kind.value(ptr);
            if (error != WALK_OK) {
                break;
            }
        }
        ptr = skipSpace(ptr);
        if (*ptr == ',') {
            ++ptr;
        }
    }
    int reached = line + offset;
    if (error != WALK_OK) {
        WalkPlace where = first;
        if (kind.reporting == Reporting::CURRENT_LINE && !at_brace) {
            where = placeOf(lptr, line + offset);
        }
        kind.diag.dispError(error, where.filename, where.line);
        kind.fail();
        if (kind.reporting == Reporting::FIRST_LINE) {
            reached = line;
        }
    }
    kind.finish(placeOf(lptr, reached));
    return reached;
}

} // namespace

void walkDefinitions(LINE* lptr, DefinitionKind& kind) {
    const std::vector<int> next = nextContinuations(lptr);
    for (int line = 1; line <= lptr[0].line; ++line) {
        const LINE& l = lptr[line];
        if (l.status == kind.status) {
            line = readDefinition(lptr, line, kind, next);
        } else if (l.status == continuationOf(kind.status)) {
            kind.diag.dispError(kind.error, l.filename, l.line);
        } else if (l.status == STATUS_INCLUDE && l.inc_ptr != nullptr) {
            // Include levels are bounded by the classifier, so is this depth.
            walkDefinitions(l.inc_ptr, kind);
        }
    }
}

} // namespace velmoc
