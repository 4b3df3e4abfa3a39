// The source reader: reads a score file whole, unifies its line ends, blanks
// block comments and cuts it into a table of line records.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "base/diagnostics.h"
#include "base/file.h"

namespace velmoc {

// One record per score line; record 0 of a table describes the file.
// Plain data, so that a table of a large score is not written twice when it
// is made: `LineRecord line{}` is a line of zeros.
struct LineRecord {
    const char* filename; // borrowed: the name as given or as written after #INCLUDE
    int line;             // record 0: number of lines; else the line number
    int status;           // line class, set by the classifier
    char* str;            // record 0: the text, cut into lines; else the line's payload
    // An "#INCLUDE" line's table, or for any other line the number that goes
    // with its status (its tracks, a definition's number): a line has one or
    // the other, and only an "#INCLUDE" line's status says it has a table.
    union {
        LineRecord* inc_ptr;
        int param;
    };
};
static_assert(sizeof(void*) != 8 || sizeof(LineRecord) == 32, "a line record is four words");

// Every text and line table read during a run, which live as long as the
// run, and the files read for them.
struct Source {
    std::deque<std::unique_ptr<char[]>> text_store;
    std::deque<std::unique_ptr<LineRecord[]>> table_store;
    InputFiles inputs;
    int files_included = 0;       // by the score being classified, at every level
    long long included_bytes = 0; // of all included files, the score itself aside
    // The score's text when the caller holds it (Options::score_text): the
    // run's first read, the score's own, takes it instead of the file.
    const std::string* score_text = nullptr;
};

// Takes `source.score_text`, when it is still there, for the read of
// `filename`: its bytes copied into a buffer of `length` + 1 bytes that
// `source` keeps (the caller fills the last); null when there is none to
// take. `refused` is set when the text is too large to number.
char* takeScoreText(Source& source, const char* filename, size_t& length, bool& refused);

// The text of a file with every CR LF and lone CR made LF; none (with its
// message) when it cannot be opened, holds a NUL byte or is too large.
char* readTextFile(Source& source, Diagnostics& diag, const char* filename);
// Blanks every block comment, keeping line ends; true when the text ended
// inside one.
bool blankBlockComments(char* ptr);
void blankLineEndComments(char* ptr, Diagnostics& diag);
int countLines(const char* ptr);
LineRecord* readScore(Source& source, Diagnostics& diag, const char* fname);
// Frees every line table of `source`, once nothing reads them again; the
// texts, and the names that point into them, stay.
void releaseLineTables(Source& source);
// The line table of `text` (kept by `source`), read from the file `fname`:
// every line end of the text becomes the NUL that ends its line's `str`.
LineRecord* buildLineTable(Source& source, const char* fname, char* text);

} // namespace velmoc
