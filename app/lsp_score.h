// What the language server knows of a score's text without compiling it:
// each line's kind, its directives, definitions, track headers and the
// commands of its track lines, read with the program's own keyword and
// command tables the way its classifier and analyzer read them (the first
// keyword or command of the table that fits, comments passed over), and
// placed by line and byte of the editor's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/analyzer.h"
#include "profile/profile.h"

namespace velmoc::lsp {

// A piece of one line: its bytes from `begin` to `end`.
struct Span {
    int line = 0;
    size_t begin = 0;
    size_t end = 0;
};

enum class LineKind {
    BLANK,        // nothing, or a comment
    DIRECTIVE,    // "#TITLE ..."
    DEFINITION,   // "@V5 = { ..."
    CONTINUATION, // a line inside a definition's braces
    TRACK,        // "A c d e"
    UNKNOWN,      // anything else
};

struct Directive {
    Span keyword;         // as written
    std::string name;     // upper case, as the table has it: "#INCLUDE"
    std::string argument; // the rest of the line after the blanks that follow the keyword
};

struct Definition {
    Span name;           // the keyword and the number
    std::string keyword; // as the table has it: "@V"
    int number = 0;
    int last_line = 0; // the line of its "}", or the last line of its block
    size_t end = 0;    // in that line: the byte after the "}", or the line's end
};

struct CommandUse {
    Span span;                       // the command's letters
    size_t arguments_end = 0;        // the byte after its value, length or other arguments
    const CommandRow* row = nullptr; // null for a byte that starts no command
    uint32_t tracks = 0;             // the track line's tracks
    bool has_number = false;         // a number follows the letters at once
    int number = 0;
};

struct TrackHeader {
    Span letters;
    uint32_t tracks = 0; // bit t for track t
};

class ScoreOutline {
  public:
    ScoreOutline(const Profile& profile, std::string_view text);

    int lineCount() const { return static_cast<int>(kinds_.size()); }
    LineKind kindOf(int line) const;
    const std::vector<Directive>& directives() const { return directives_; }
    const std::vector<Definition>& definitions() const { return definitions_; }
    const std::vector<TrackHeader>& tracks() const { return tracks_; }
    const std::vector<CommandUse>& commands() const { return commands_; }

    // What stands at byte `at` of line `line`: a command with its
    // arguments, a directive's keyword, a definition's name; or null.
    const CommandUse* commandAt(int line, size_t at) const;
    const Directive* directiveAt(int line, size_t at) const;
    const Definition* definitionAt(int line, size_t at) const;
    // The command whose letters or number end at byte `at` of the line (the
    // one being typed), or null.
    const CommandUse* commandBefore(int line, size_t at) const;

    // The definition kinds ("@V") a command's number selects on its tracks;
    // none for a command that selects no definition.
    std::vector<std::string> kindsSelected(const CommandUse& use) const;
    // The definition of that kind and number that holds (the last), or null.
    const Definition* definitionOf(const std::string& keyword, int number) const;
    const Definition* definitionUsed(const CommandUse& use) const;

    // The program's name in the language reference: "velmoc" or "velmoc-legacy".
    const char* program() const;
    const Profile& profile() const { return profile_; }

  private:
    void readLine(int line, std::string_view text);
    void readTrackLine(int line, std::string_view text, size_t at);

    const Profile& profile_;
    std::vector<LineKind> kinds_;
    std::vector<Directive> directives_;
    std::vector<Definition> definitions_;
    std::vector<TrackHeader> tracks_;
    std::vector<CommandUse> commands_;    // in the order of the text
    std::vector<size_t> first_command_;   // per line: the index of its first command
    bool block_open_ = false;             // a definition's braces are still open
    LineKind previous_ = LineKind::BLANK; // the kind of the line before
};

// What a definition kind is, in a few words ("volume envelope"); empty for
// a keyword of none.
std::string definitionKindName(const std::string& keyword);

} // namespace velmoc::lsp
