// The entries of the language reference (docs/mml.md) that the language
// server shows on hover and with completions: the row of each command in its
// program's command table, of each directive and of each definition kind,
// with its table's header and the heading above it.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velmoc::lsp {

// One table row of the document, as the lines it is written in.
struct ReferenceEntry {
    std::string heading;   // the heading the table stands under, without its "#"s
    std::string header;    // the table's header line
    std::string separator; // the line below it
    std::string row;       // the entry's own line
    // The entry as Markdown: its name and heading, then the table of its one row.
    std::string markdown(std::string_view name) const;
};

// The rows are found so (docs/mml.md keeps to it, and tests/docs checks its
// command tables): a table is a header line, a separator line of dashes and
// rows, each starting with "|"; a row's first cell holds one code span, its
// name ("\|" in it standing for a bar). The command tables of a program
// stand between "<!-- commands: PROGRAM -->" and "<!-- end of commands -->";
// a directive's name starts with "#"; a definition's with "@" and ends with
// "n" ("@Vn"), in a table whose first column is headed "Definition".
class Reference {
  public:
    // Reads the document; false when it cannot be read (no entries then).
    bool load(const std::string& path);
    void parse(std::string_view text);

    // The entry of a command of `program` ("velmoc" or "velmoc-legacy"), of
    // a directive ("#TITLE") or of a definition kind ("@V"), or null.
    const ReferenceEntry* command(const std::string& program, const std::string& name) const;
    const ReferenceEntry* directive(const std::string& name) const;
    const ReferenceEntry* definition(const std::string& keyword) const;
    bool empty() const { return directives_.empty() && commands_.empty(); }

  private:
    std::map<std::string, std::map<std::string, ReferenceEntry>> commands_; // by program
    std::map<std::string, ReferenceEntry> directives_;
    std::map<std::string, ReferenceEntry> definitions_; // by name with its "n"
};

} // namespace velmoc::lsp
