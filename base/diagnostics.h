// Reporting of numbered errors and warnings, with file and line, in the
// language chosen on the command line; errors mark the run as failed. Every
// text a run prints goes through the run's console writer held here.
#pragma once

#include <string>
#include <string_view>

#include "base/messages.h"
#include "base/writer.h"

namespace velmoc {

class Diagnostics {
  public:
    // A report reads "Error  : FILE LINE: TEXT" (the line number in six
    // places, right-aligned) or, without a file, "Error  : TEXT".
    Diagnostics(Writer& console, int message_flag, int warning_flag)
        : out(console), message_flag(message_flag), warning_flag(warning_flag) {}

    // `file` may be null for reports about the whole song.
    void dispError(int no, const char* file, int line);
    void dispWarning(int no, const char* file, int line);
    // An unnumbered message, printed by the caller, that fails the run like
    // an error and is counted with them.
    void countUnnumberedError() {
        error_flag = 1;
        ++errors;
    }

    // The text of a message pair in the current language.
    const char* chooseText(const MessagePair& pair) const {
        return message_flag != 0 ? pair.english : pair.japanese;
    }
    const char* consoleText(TextNo no) const { return chooseText(ConsoleText[no]); }
    // A console text with the one name or letter its conversion takes.
    template <typename Arg> void print(TextNo no, Arg arg) { out.format(consoleText(no), arg); }
    // A console text followed by a line end, as a line-oriented call writes it.
    void putLine(TextNo no) {
        out.put(consoleText(no));
        out.put('\n');
    }

    Writer& out;
    // Errors this program words otherwise (ending with number -1), or null.
    const ErrorText* error_texts = nullptr;
    int message_flag;   // 0 Japanese, anything else English
    int warning_flag;   // 0 suppresses numbered warnings
    int error_flag = 0; // set by every error; never cleared during a run
    long errors = 0;    // errors reported, numbered or not
    long warnings = 0;  // numbered warnings made, shown or not

  private:
    static constexpr int LINE_WIDTH = 6;
    void report(std::string_view head, const char* file, int line, const char* text);
    std::string piece_; // the report being made, kept for the next one
};

} // namespace velmoc
