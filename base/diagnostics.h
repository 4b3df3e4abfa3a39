// Reporting of numbered errors and warnings, with file and line, in the
// language chosen on the command line; errors mark the run as failed. Every
// text a run prints goes through the run's console writer held here, and an
// observer may receive every report with its column as well.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "base/writer.h"

namespace velmoc {

// Where a report points: the file (null for a report about the whole song),
// the line, and the column, the bytes of the line counted from 1. Column 0
// names no column: a report about the whole song, the line past a file's end,
// or a report at a command record, which keeps its file and line only.
struct SourcePlace {
    const char* file = nullptr;
    int line = 0;
    int column = 0;
};

enum class Severity { ERROR, WARNING };

// A report as an observer receives it: its message number and its text in
// the run's language.
struct Report {
    Severity severity;
    int number;
    SourcePlace place;
    std::string_view text;
};

// What a phase met that is no report but that a checker looks for: a kept
// command of a track line, the start of a numbered definition, an
// "#INCLUDE" whose file could not be read, a number prefix without digits in
// a definition (read as 0), a note outside the driver's range (held to it),
// a line accepted as a track line, the first line of a definition as the
// lines are classified (whether or not the program reads its kind).
enum class NoticeKind {
    COMMAND,
    DEFINITION,
    INCLUDE_UNREAD,
    EMPTY_NUMBER,
    NOTE_CLAMPED,
    TRACK_LINE,
    DEFINITION_LINE
};

// A notice as an observer receives it: for COMMAND the command code, its
// first value, the track and the column after its text; for DEFINITION the
// line status of its kind and its number; for INCLUDE_UNREAD the name as
// the line gives it; for NOTE_CLAMPED the code played and the code written;
// for TRACK_LINE the set of its tracks (bit t for track t), at its letters;
// for DEFINITION_LINE, as for DEFINITION, the status and the number.
struct Notice {
    NoticeKind kind;
    SourcePlace place;
    int code = 0;
    int value = 0;
    int track = 0;
    int end_column = 0;
    std::string_view text = {};
};

class Diagnostics {
  public:
    // A report reads "Error  : FILE LineRecord: TEXT" (the line number in six
    // places, right-aligned) or, without a file, "Error  : TEXT"; the column
    // goes to the observer alone.
    Diagnostics(Writer& console, Language language, bool show_warnings)
        : out(console), language(language), show_warnings(show_warnings) {}

    void reportError(ErrorNo no, const SourcePlace& place);
    void reportWarning(WarningNo no, const SourcePlace& place);
    // Reports without a column; `file` may be null for reports about the
    // whole song.
    void reportError(ErrorNo no, const char* file, int line) {
        reportError(no, SourcePlace{file, line});
    }
    void reportWarning(WarningNo no, const char* file, int line) {
        reportWarning(no, SourcePlace{file, line});
    }
    // An unnumbered message, printed by the caller, that fails the run like
    // an error and is counted with them.
    void countUnnumberedError() {
        error_reported = true;
        ++errors;
    }

    // The text of a message pair in the current language.
    const char* chooseText(const MessagePair& pair) const {
        return language == Language::ENGLISH ? pair.english : pair.japanese;
    }
    const char* consoleText(TextNo no) const { return chooseText(CONSOLE_TEXTS[no]); }
    // A console text with the one name or letter its conversion takes.
    template <typename Arg> void print(TextNo no, Arg arg) { out.format(consoleText(no), arg); }
    // A console text followed by a line end, as a line-oriented call writes it.
    void putLine(TextNo no) {
        out.put(consoleText(no));
        out.put('\n');
    }

    Writer& out;
    // Errors this program words otherwise (ending with NO_ERROR), or null.
    const ErrorText* error_texts = nullptr;
    Language language;
    bool show_warnings;          // false: numbered warnings are not shown
    bool error_reported = false; // set by every error; never cleared during a run
    long errors = 0;             // errors reported, numbered or not
    long warnings = 0;           // numbered warnings made, shown or not
    // When set, receives every report printed, just after its printing; none
    // by default. A checker that shows columns sets it.
    std::function<void(const Report&)> observer;
    // When set, receives every notice; none by default. Nothing printed
    // depends on it.
    std::function<void(const Notice&)> notice_observer;
    void notice(const Notice& n) const {
        if (notice_observer) {
            notice_observer(n);
        }
    }

  private:
    static constexpr int LINE_WIDTH = 6;
    void report(Severity severity, int no, const SourcePlace& place, const char* text);
    std::string piece_; // the report being made, kept for the next one
};

} // namespace velmoc
