#include "definitions/walk.h"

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

// Reads the definition whose first line is record `line` and returns the
// record after which the walk goes on.
int readDefinition(LINE* lptr, int line, DefinitionKind& kind) {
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
            ++offset;
            if (line + offset > last) {
                error = kind.error;
                break;
            }
            // Lines that do not continue the definition are passed over: the
            // walk stays on the NUL and looks at the next line on the next pass.
            if (lptr[line + offset].status < 0) {
                ptr = lptr[line + offset].str;
            }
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
    for (int line = 1; line <= lptr[0].line; ++line) {
        const LINE& l = lptr[line];
        if (l.status == kind.status) {
            line = readDefinition(lptr, line, kind);
        } else if (l.status == continuationOf(kind.status)) {
            kind.diag.dispError(kind.error, l.filename, l.line);
        } else if (l.status == STATUS_INCLUDE && l.inc_ptr != nullptr) {
            // Include levels are bounded by the classifier, so is this depth.
            walkDefinitions(l.inc_ptr, kind);
        }
    }
}

} // namespace velmoc
