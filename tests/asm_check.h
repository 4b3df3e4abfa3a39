// A checker of the assembler text that a run writes, for the tests: a case
// that passes must not hide output that the assembler would refuse or place
// wrongly. The files of one run are checked together as one program, in the
// order the assembler reads them (the driver configuration, the tone/envelope
// file, then the song data file):
//   - every label is defined once;
//   - every label that a `dw` or a `bank()` names is defined;
//   - every plain number ("$hh" or decimal) of a `db` is a byte 0 to 255;
//   - every `.bank` given as a plain number is at most 127, and the first
//     time a bank is entered its `.bank` is followed by an `.org` (bank 0 is
//     placed from the start).
// What is not a plain number (`bank(x)*2`, `2*2`, a `.bank` made of equates)
// is for the assembler to work out and is passed over.
#pragma once

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmoc::asmcheck {

constexpr long BYTE_MAX = 255;
constexpr long BANK_MAX = 127;

struct AsmFile {
    std::string name;
    std::string text;
};

namespace detail {

struct Line {
    const std::string* file;
    int number;
    std::string text; // without its comment
};

inline bool isNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

inline bool isNameChar(char c) {
    return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

inline std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// A ";" outside double quotes starts a comment.
inline std::string withoutComment(const std::string& s) {
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') {
            quoted = !quoted;
        } else if (s[i] == ';' && !quoted) {
            return s.substr(0, i);
        }
    }
    return s;
}

inline std::vector<Line> linesOf(const std::vector<AsmFile>& files) {
    std::vector<Line> lines;
    for (const AsmFile& f : files) {
        size_t start = 0;
        int number = 1;
        while (start < f.text.size()) {
            size_t end = f.text.find('\n', start);
            if (end == std::string::npos) {
                end = f.text.size();
            }
            lines.push_back({&f.name, number, withoutComment(f.text.substr(start, end - start))});
            start = end + 1;
            ++number;
        }
    }
    return lines;
}

// The name a line defines at its start ("name:" or "name equ ..."), empty
// when it defines none.
inline std::string definedName(const std::string& text, bool& is_label) {
    if (text.empty() || !isNameStart(text[0])) {
        return "";
    }
    size_t end = 1;
    while (end < text.size() && isNameChar(text[end])) {
        ++end;
    }
    const std::string name = text.substr(0, end);
    if (end < text.size() && text[end] == ':') {
        is_label = true;
        return name;
    }
    const std::string rest = trim(text.substr(end));
    if (rest.rfind("equ", 0) == 0 && (rest.size() == 3 || !isNameChar(rest[3]))) {
        is_label = false;
        return name;
    }
    return "";
}

// "$hh" or decimal, with an optional minus; false for anything else.
inline bool plainNumber(const std::string& item, long& value) {
    std::string s = item;
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s = s.substr(1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s = s.substr(1);
    }
    if (s.empty() || s.size() > 9) {
        return false;
    }
    for (char c : s) {
        const bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                      : std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!digit) {
            return false;
        }
    }
    value = std::stol(s, nullptr, base);
    if (negative) {
        value = -value;
    }
    return true;
}

inline std::vector<std::string> splitItems(const std::string& operands) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = operands.find(',', start);
        items.push_back(trim(operands.substr(start, comma - start)));
        if (comma == std::string::npos) {
            return items;
        }
        start = comma + 1;
    }
}

// The names in an expression; numbers ("$1f", "2") are passed over.
inline std::vector<std::string> namesIn(const std::string& text) {
    std::vector<std::string> names;
    for (size_t i = 0; i < text.size();) {
        if (!isNameChar(text[i]) && text[i] != '$') {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && isNameChar(text[end])) {
            ++end;
        }
        if (isNameStart(text[i])) {
            names.push_back(text.substr(i, end - i));
        }
        i = end;
    }
    return names;
}

// The labels inside every "bank(...)" of a text.
inline std::vector<std::string> bankOperands(const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = text.find("bank("); at != std::string::npos; at = text.find("bank(", at + 1)) {
        const size_t close = text.find(')', at);
        names.push_back(trim(text.substr(at + 5, close - at - 5)));
    }
    return names;
}

class Checker {
  public:
    explicit Checker(const std::vector<AsmFile>& files) : lines_(linesOf(files)) {}

    std::vector<std::string> run() {
        collectDefinitions();
        for (size_t i = 0; i < lines_.size(); ++i) {
            checkLine(i);
        }
        return problems_;
    }

  private:
    void report(const Line& l, const std::string& what) {
        problems_.push_back(*l.file + ":" + std::to_string(l.number) + ": " + what);
    }

    void collectDefinitions() {
        std::map<std::string, const Line*> first;
        for (const Line& l : lines_) {
            bool is_label = false;
            const std::string name = definedName(l.text, is_label);
            if (name.empty()) {
                continue;
            }
            if (!is_label) {
                symbols_.insert(name);
                continue;
            }
            if (const auto it = first.find(name); it != first.end()) {
                report(l, "label " + name + " already defined at " + *it->second->file + ":" +
                              std::to_string(it->second->number));
                continue;
            }
            first[name] = &l;
            labels_.insert(name);
        }
    }

    // The directive of a line that starts with a blank, and its operands.
    static bool directive(const std::string& text, std::string& word, std::string& operands) {
        if (text.empty() || (text[0] != '\t' && text[0] != ' ')) {
            return false;
        }
        const std::string body = trim(text);
        const size_t blank = body.find_first_of(" \t");
        word = body.substr(0, blank);
        operands = blank == std::string::npos ? "" : trim(body.substr(blank));
        return true;
    }

    void needLabel(const Line& l, const std::string& name, const char* where) {
        if (labels_.count(name) == 0) {
            report(l, std::string(where) + " names " + name + ", which no label defines");
        }
    }

    void checkWords(const Line& l, const std::string& operands) {
        for (const std::string& item : splitItems(operands)) {
            long value = 0;
            if (plainNumber(item, value)) {
                continue;
            }
            for (const std::string& name : namesIn(item)) {
                if (symbols_.count(name) == 0) {
                    needLabel(l, name, "dw");
                }
            }
        }
    }

    void checkBytes(const Line& l, const std::string& operands) {
        for (const std::string& name : bankOperands(operands)) {
            needLabel(l, name, "bank()");
        }
        for (const std::string& item : splitItems(operands)) {
            long value = 0;
            if (plainNumber(item, value) && (value < 0 || value > BYTE_MAX)) {
                report(l, "db value " + item + " is not a byte");
            }
        }
    }

    bool followedByOrigin(size_t i) const {
        for (size_t j = i + 1; j < lines_.size() && lines_[j].file == lines_[i].file; ++j) {
            std::string word, operands;
            if (trim(lines_[j].text).empty()) {
                continue;
            }
            return directive(lines_[j].text, word, operands) && word == ".org";
        }
        return false;
    }

    void checkBank(size_t i, const std::string& operand) {
        const Line& l = lines_[i];
        long bank = 0;
        if (!plainNumber(operand, bank)) {
            return;
        }
        if (bank < 0 || bank > BANK_MAX) {
            report(l, ".bank " + operand + " is past the last bank");
            return;
        }
        if (entered_.insert(bank).second && !followedByOrigin(i)) {
            report(l, ".bank " + operand + " is entered without an .org");
        }
    }

    void checkLine(size_t i) {
        std::string word, operands;
        if (!directive(lines_[i].text, word, operands)) {
            return;
        }
        if (word == "dw") {
            checkWords(lines_[i], operands);
        } else if (word == "db") {
            checkBytes(lines_[i], operands);
        } else if (word == ".bank") {
            checkBank(i, operands);
        }
    }

    std::vector<Line> lines_;
    std::set<std::string> labels_;
    std::set<std::string> symbols_; // names of equates
    std::set<long> entered_{0};     // bank 0 is placed from the start
    std::vector<std::string> problems_;
};

} // namespace detail

// Every problem of the program made of `files`, as "file:line: text"; empty
// when the text would assemble.
inline std::vector<std::string> checkProgram(const std::vector<AsmFile>& files) {
    return detail::Checker(files).run();
}

} // namespace velmoc::asmcheck
