/*
 * Reads a Markdown reference line by line into maps of commands by program, of directives and of
 * definitions, and looks entries up by name. Parsing carries along the last heading, the open
 * command section and the current table's header, so that a row can be stored with its
 * surroundings; the name comes from the row's first cell. Lookups give null for an unknown name,
 * and their pointers go into the maps, so they must not outlive the Reference.
 */
#include "app/lsp_reference.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace velmoc::lsp {

namespace {

constexpr std::string_view COMMANDS_OPEN = "<!-- commands: ";
constexpr std::string_view COMMANDS_CLOSE = "<!-- end of commands -->";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The cells of a table line, split at the bars not written "\|" (which stay
// as they are written).
std::vector<std::string> cells(std::string_view line) {
    // The scan starts past the opening bar and stores a cell only at its closing bar: "| a | b |"
    // gives " a " and " b ", and text after the last bar is dropped.
    std::vector<std::string> out;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += "\\|";
            ++i;
        } else if (line[i] == '|') {
            out.push_back(cell);
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return out;
}

// The name a first cell gives: its one code span, "\|" read as a bar.
std::string nameOf(const std::string& cell) {
    const size_t open = cell.find('`');
    const size_t close = open == std::string::npos ? open : cell.find('`', open + 1);
    // No code span, an unclosed one or a further backtick gives an empty name, which parse takes
    // as a row to pass over.
    if (close == std::string::npos || cell.find('`', close + 1) != std::string::npos) {
        return "";
    }
    std::string name;
    for (size_t i = open + 1; i < close; ++i) {
        if (cell[i] == '\\' && i + 1 < close && cell[i + 1] == '|') {
            // Only the backslash is dropped here; the bar itself is added on the next turn.
            continue;
        }
        name += cell[i];
    }
    return name;
}

bool isSeparator(std::string_view line) {
    // "|:---|---|" passes, but "|--|" doesn't, as three dashes must stand together somewhere.
    return line.size() > 1 && line[0] == '|' && line.find("---") != std::string_view::npos &&
           line.find_first_not_of("|-: ") == std::string_view::npos;
}

} // namespace

std::string ReferenceEntry::markdown(std::string_view name) const {
    std::string text = "**`" + std::string(name) + "`**";
    if (!heading.empty()) {
        text += " (" + heading + ")";
    }
    return text + "\n\n" + header + "\n" + separator + "\n" + row;
}

bool Reference::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    parse(text.str());
    // A file that opens but gives neither a command nor a directive also counts as not loaded.
    return !empty();
}

void Reference::parse(std::string_view text) {
    std::string heading;
    std::string program; // inside a program's command tables, else empty
    std::string previous;
    std::string header;
    std::string separator;
    bool in_table = false;
    bool in_code = false; // inside a fenced block, whose "#" lines are scores
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("```", 0) == 0) {
            in_code = !in_code;
            continue;
        }
        if (in_code) {
            continue;
        }
        // The "#"s must be followed at once by a blank: in "## Notes" the first "# " is at 1 and
        // the first other byte at 2, so they agree, while "#TITLE" has no "# " at all.
        if (line.rfind("#", 0) == 0 && line.find("# ") != std::string::npos &&
            line.find_first_not_of('#') == line.find("# ") + 1) {
            heading = std::string(trimmed(line.substr(line.find("# ") + 2)));
        } else if (line.rfind(COMMANDS_OPEN, 0) == 0) {
            // Without the closing mark the program stays empty, and the rows below are read as
            // outside a command section.
            const size_t end = line.find(" -->");
            program = line.substr(COMMANDS_OPEN.size(),
                                  end == std::string::npos ? 0 : end - COMMANDS_OPEN.size());
        } else if (line.rfind(COMMANDS_CLOSE, 0) == 0) {
            program.clear();
        }
        if (line.rfind("|", 0) != 0) {
            in_table = false;
        } else if (isSeparator(line)) {
            // A separator opens a table only when the line above it starts with a bar too, since
            // that line is kept as the header.
            in_table = previous.rfind("|", 0) == 0;
            header = previous;
            separator = line;
        } else if (in_table) {
            const std::vector<std::string> c = cells(line);
            const std::string name = c.empty() ? "" : nameOf(c[0]);
            const std::vector<std::string> head = cells(header);
            const bool definitions = !head.empty() && std::string(trimmed(head[0])) == "Definition";
            ReferenceEntry entry{heading, header, separator, line};
            if (name.empty()) {
                // not a row of names
            } else if (!program.empty()) {
                // Here and below, emplace keeps what is already stored, so of two rows with the
                // same name the first one holds.
                commands_[program].emplace(name, entry);
            } else if (name[0] == '#') {
                directives_.emplace(name, entry);
            } else if (definitions && name[0] == '@' && name.size() > 1 && name.back() == 'n') {
                definitions_.emplace(name, entry);
            }
        }
        previous = line;
    }
}

const ReferenceEntry* Reference::command(const std::string& program,
                                         const std::string& name) const {
    const auto table = commands_.find(program);
    if (table == commands_.end()) {
        return nullptr;
    }
    const auto found = table->second.find(name);
    return found == table->second.end() ? nullptr : &found->second;
}

const ReferenceEntry* Reference::directive(const std::string& name) const {
    const auto found = directives_.find(name);
    return found == directives_.end() ? nullptr : &found->second;
}

const ReferenceEntry* Reference::definition(const std::string& keyword) const {
    const auto found = definitions_.find(keyword + "n");
    return found == definitions_.end() ? nullptr : &found->second;
}

} // namespace velmoc::lsp
