/*
 * Turns assembler source into bank images with a table of labels. read() breaks lines into
 * statements, dropping macro bodies and following includes in place, and may run for several files
 * before finish(). finish() collects the equs, then makes two passes: the first fixes the bank and
 * address of labels and data, the second evaluates the data, so data may name labels defined
 * further on. Errors collect in one list, and finish() succeeds only if it is empty. The queries
 * at the end read what finish() built.
 */
#include "play/asm_image.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "base/file.h"
#include "format/bank.h"

namespace velmoc {

namespace {

constexpr int INCLUDE_DEPTH_MAX = 16;
// Bounds the recursion between lookupName() and evaluateText(): an equ that refers to itself ends
// as an unknown name instead of recursing without end.
constexpr int EQU_DEPTH_MAX = 16;
constexpr long ADDRESS_END = 0x10000;
constexpr long BANK_LIMIT = 1024; // far more than a cartridge holds

// The cast matters: the <cctype> functions are undefined for negative char values other than EOF.
bool isNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

std::string trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])) != 0) {
        ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])) != 0) {
        --e;
    }
    return s.substr(b, e - b);
}

// The line without its comment (a ";" outside double quotes).
std::string stripComment(const std::string& s) {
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

// The items of a "db" or "dw" list, split at the commas outside parentheses.
std::vector<std::string> splitItems(const std::string& s) {
    std::vector<std::string> items;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        // The loop runs one past the last character so that the final item is stored too. An empty
        // list gives one empty item, which finish() counts as one element and then reports.
        if (i == s.size() || (s[i] == ',' && depth == 0)) {
            items.push_back(trim(s.substr(start, i - start)));
            start = i + 1;
        } else if (s[i] == '(') {
            ++depth;
        } else if (s[i] == ')') {
            --depth;
        }
    }
    return items;
}

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// A small expression reader: numbers (decimal, "$" hexadecimal, "%" binary),
// names, "bank(name)", + - * / and parentheses. `lookup` gives a name's value
// (`bank_of` its bank) and returns false for a name it does not know.
struct Expression {
    // Held by reference, so the text must outlive the reader.
    const std::string& s;
    size_t p = 0;
    std::string unknown; // the first name that had no value
    bool bad = false;
    bool (*lookup)(void* ctx, const std::string& name, bool bank_of, long& value);
    void* ctx;

    void blanks() {
        while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p])) != 0) {
            ++p;
        }
    }
    // Reads one operand. A syntax error sets `bad` and yields 0, so callers need no check of their
    // own until the end. A sign binds tighter than * and /.
    long primary() {
        blanks();
        if (p >= s.size()) {
            bad = true;
            return 0;
        }
        const char c = s[p];
        if (c == '(') {
            ++p;
            const long v = sum();
            blanks();
            if (p < s.size() && s[p] == ')') {
                ++p;
            } else {
                bad = true;
            }
            return v;
        }
        if (c == '-') {
            ++p;
            return -primary();
        }
        if (c == '+') {
            ++p;
            return primary();
        }
        if (c == '$' || c == '%' || std::isdigit(static_cast<unsigned char>(c)) != 0) {
            const int base = c == '$' ? 16 : c == '%' ? 2 : 10;
            if (c == '$' || c == '%') {
                ++p;
            }
            long v = 0;
            size_t digits = 0;
            while (p < s.size()) {
                // 99 is above any base used here, so a character that is no digit ends the number.
                // In "12ab" the reader stops at "a", and evaluateText() then rejects the leftover
                // text.
                const int d = std::isdigit(static_cast<unsigned char>(s[p])) != 0 ? s[p] - '0'
                              : std::isxdigit(static_cast<unsigned char>(s[p])) != 0
                                  ? std::tolower(static_cast<unsigned char>(s[p])) - 'a' + 10
                                  : 99;
                if (d >= base) {
                    break;
                }
                v = (v * base + d) & 0xffffffffL;
                ++p;
                ++digits;
            }
            if (digits == 0) {
                bad = true;
            }
            return v;
        }
        if (isNameStart(c)) {
            size_t e = p;
            while (e < s.size() && isNameChar(s[e])) {
                ++e;
            }
            std::string name = s.substr(p, e - p);
            p = e;
            bool bank_of = false;
            blanks();
            // Without a "(" after it, "bank" is an ordinary name. Inside the parentheses a single
            // name is accepted, not an expression.
            if (lower(name) == "bank" && p < s.size() && s[p] == '(') {
                ++p;
                blanks();
                e = p;
                while (e < s.size() && isNameChar(s[e])) {
                    ++e;
                }
                name = s.substr(p, e - p);
                p = e;
                blanks();
                if (name.empty() || p >= s.size() || s[p] != ')') {
                    bad = true;
                    return 0;
                }
                ++p;
                bank_of = true;
            }
            long v = 0;
            // An unknown name counts as 0 and reading goes on. The first one is kept for the error
            // message, and its presence makes evaluateText() fail.
            if (!lookup(ctx, name, bank_of, v)) {
                if (unknown.empty()) {
                    unknown = name;
                }
                return 0;
            }
            return v;
        }
        bad = true;
        return 0;
    }
    // Works from left to right with truncating division, so 7/2*2 is 6. Division by zero marks the
    // expression bad and leaves the value as it was.
    long product() {
        long v = primary();
        for (;;) {
            blanks();
            if (p < s.size() && (s[p] == '*' || s[p] == '/')) {
                const char op = s[p++];
                const long r = primary();
                if (op == '*') {
                    v = v * r;
                } else if (r != 0) {
                    v = v / r;
                } else {
                    bad = true;
                }
            } else {
                return v;
            }
        }
    }
    // Takes whole products as operands, which gives * and / their precedence: 2+3*4 is 14. Equal
    // operators group to the left, so 10-3-2 is 5.
    long sum() {
        long v = product();
        for (;;) {
            blanks();
            if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
                const char op = s[p++];
                const long r = product();
                v = op == '+' ? v + r : v - r;
            } else {
                return v;
            }
        }
    }
};

struct LookupContext {
    const std::map<std::string, AsmSymbol>* labels; // null: no labels yet
    const std::map<std::string, std::string>* equs;
    int depth;
};

// Declared ahead because the two functions call each other: a name may stand for an equ, whose
// text is an expression with names of its own.
bool lookupName(void* raw, const std::string& name, bool bank_of, long& value);

bool evaluateText(const std::string& text, LookupContext& ctx, long& value, std::string& unknown) {
    Expression ex{text, 0, {}, false, lookupName, &ctx};
    value = ex.sum();
    ex.blanks();
    // Text left over after a complete expression is an error: "1 2" stops at the 2.
    if (ex.p != text.size()) {
        ex.bad = true;
    }
    // Stays empty for a pure syntax error, which is how evaluate() picks its message.
    unknown = ex.unknown;
    return !ex.bad && ex.unknown.empty();
}

bool lookupName(void* raw, const std::string& name, bool bank_of, long& value) {
    LookupContext& ctx = *static_cast<LookupContext*>(raw);
    // Labels are tried first, so a label hides an equ of the same name whenever labels are
    // supplied.
    if (ctx.labels != nullptr) {
        const auto it = ctx.labels->find(name);
        if (it != ctx.labels->end()) {
            value = bank_of ? it->second.bank : it->second.address;
            return true;
        }
    }
    // Equs have no bank, so bank() works for labels alone.
    if (bank_of || ctx.depth >= EQU_DEPTH_MAX) {
        return false;
    }
    const auto it = ctx.equs->find(name);
    if (it == ctx.equs->end()) {
        return false;
    }
    // An equ's text is evaluated on its own at each use, not pasted in: with "a equ 1+2", a*2 is
    // 6. The unknown name found inside is dropped here, so the caller reports the equ's own name.
    LookupContext inner{ctx.labels, ctx.equs, ctx.depth + 1};
    std::string unknown;
    return evaluateText(it->second, inner, value, unknown);
}

} // namespace

// A file that was already read, directly or through an include, is skipped, since its labels would
// otherwise be defined twice.
void AsmImage::read(const std::string& name) {
    for (const std::string& f : files_) {
        if (isSameFile(f, name)) {
            return;
        }
    }
    parseFile(name, 0);
}

void AsmImage::parseFile(const std::string& name, int depth) {
    std::ifstream in(name, std::ios::binary);
    if (!in || !isReadableFile(name.c_str())) {
        errors_.push_back(name + ": cannot be read");
        return;
    }
    // The file is listed before its lines are parsed, so a file that includes itself is found in
    // files_ and not read again. Statements keep this index for their error messages.
    const int file = static_cast<int>(files_.size());
    files_.push_back(name);
    std::string raw;
    int line_no = 0;
    bool in_macro = false;
    while (std::getline(in, raw)) {
        ++line_no;
        const std::string text = stripComment(raw);
        std::string rest = text;
        std::string first;
        // A name in the first column is a label (with or without ":") or the
        // name of an "equ" or a macro.
        if (!text.empty() && isNameStart(text[0]) && text[0] != '.') {
            size_t e = 0;
            while (e < text.size() && isNameChar(text[e])) {
                ++e;
            }
            first = text.substr(0, e);
            rest = text.substr(e < text.size() && text[e] == ':' ? e + 1 : e);
        }
        rest = trim(rest);
        std::string word;
        size_t w = 0;
        while (w < rest.size() && std::isspace(static_cast<unsigned char>(rest[w])) == 0) {
            ++w;
        }
        word = lower(rest.substr(0, w));
        const std::string operand = trim(rest.substr(w));
        // Tested before anything else, so labels and data in a macro body leave no statements.
        if (in_macro) {
            in_macro = word != ".endm";
            continue;
        }
        if (word == ".macro") {
            in_macro = true;
            continue;
        }
        // Handled before the label below, because the name in front of "equ" must not become a
        // label as well.
        if (word == "equ") {
            statements_.push_back({Statement::EQU, operand, first, file, line_no});
            continue;
        }
        // Stored ahead of the data on the same line, so that in finish() the label gets the
        // address of that line's first byte.
        if (!first.empty()) {
            statements_.push_back({Statement::LABEL, first, {}, file, line_no});
        }
        if (word.empty()) {
            continue;
        }
        if (word == "db" || word == ".db") {
            statements_.push_back({Statement::DB, operand, {}, file, line_no});
        } else if (word == "dw" || word == ".dw") {
            statements_.push_back({Statement::DW, operand, {}, file, line_no});
        } else if (word == ".bank") {
            statements_.push_back({Statement::BANK, operand, {}, file, line_no});
        } else if (word == ".org") {
            statements_.push_back({Statement::ORG, operand, {}, file, line_no});
        } else if (word == ".include") {
            std::string inc = operand;
            if (inc.size() >= 2 && inc.front() == '"' && inc.back() == '"') {
                inc = inc.substr(1, inc.size() - 2);
            }
            // As written (from the current folder), else beside the including file.
            if (!isReadableFile(inc.c_str())) {
                std::string path, base, ext;
                splitPath(name, path, base, ext);
                if (!path.empty() && isReadableFile((path + inc).c_str())) {
                    inc = path + inc;
                }
            }
            // A file contributes its statements once, at the first include; later includes of it
            // add nothing.
            bool seen = false;
            for (const std::string& f : files_) {
                seen = seen || isSameFile(f, inc);
            }
            // The file given to read() has depth 0, so up to 16 levels of includes below it are
            // read.
            if (depth >= INCLUDE_DEPTH_MAX) {
                errors_.push_back(name + ":" + std::to_string(line_no) +
                                  ": includes nest too deep");
            } else if (!seen) {
                parseFile(inc, depth + 1);
            }
        } else if (word == ".endm" || word == ".incbin") {
            // nothing the driver reads
        } else {
            // This statement is not stored; it just carries the file and line to error().
            Statement st{Statement::DB, {}, {}, file, line_no};
            error(st, "\"" + trim(rest) + "\" is not understood");
        }
    }
}

void AsmImage::error(const Statement& st, const std::string& text) {
    errors_.push_back(files_[st.file] + ":" + std::to_string(st.line) + ": " + text);
}

// Creates the bank on first use. finish() calls this for data lines, so a bank that is merely
// selected gets no image from it.
AsmImage::Bank& AsmImage::bank(int number) {
    std::unique_ptr<Bank>& b = banks_[number];
    if (!b) {
        b = std::make_unique<Bank>();
    }
    return *b;
}

bool AsmImage::evaluate(const std::string& text, const Statement& st, bool with_labels,
                        long& value) {
    LookupContext ctx{with_labels ? &labels_ : nullptr, &equs_, 0};
    std::string unknown;
    if (evaluateText(text, ctx, value, unknown)) {
        return true;
    }
    if (!unknown.empty()) {
        error(st, "label " + unknown + " is not defined");
    } else {
        error(st, "value \"" + text + "\" is not understood");
    }
    return false;
}

bool AsmImage::finish() {
    // Equs are gathered before both passes, so one can be used above the line that defines it. If
    // a name is repeated, the last text holds for the whole source.
    for (const Statement& st : statements_) {
        if (st.kind == Statement::EQU) {
            equs_[st.name] = st.text;
        }
    }
    // First pass: where every label and every data line stands. Bank 0 is
    // entered at the start.
    int current = 0;
    // The next free address of each bank. Going back to a bank continues where its data stopped.
    std::map<int, long> next;
    next[0] = bank_zero_start_ >= 0 ? bank_zero_start_ : bankBaseAddress(0);
    std::vector<long> placed(statements_.size(), 0);
    AsmSymbol* open = nullptr; // the last label, until the next one or a move
    for (size_t i = 0; i < statements_.size(); ++i) {
        const Statement& st = statements_[i];
        placed[i] = next[current];
        // Data and equs keep the label open, so its size covers the data lines that follow: "tab:
        // db 1,2" and then "dw 3" give 4 bytes. A new label, .bank or .org closes it.
        if (st.kind != Statement::DB && st.kind != Statement::DW && st.kind != Statement::EQU) {
            open = nullptr;
        }
        switch (st.kind) {
        case Statement::LABEL: {
            const auto [it, added] =
                labels_.emplace(st.text, AsmSymbol{current, static_cast<int>(next[current]), 0});
            // emplace() keeps the first definition. After a duplicate no label is open, so the
            // data below it adds to neither size.
            if (!added) {
                error(st, "label " + st.text + " is defined twice");
            } else {
                open = &it->second;
            }
            break;
        }
        case Statement::DB:
        case Statement::DW: {
            const long size =
                (st.kind == Statement::DB ? 1 : 2) * static_cast<long>(splitItems(st.text).size());
            next[current] += size;
            if (open != nullptr) {
                open->size += static_cast<int>(size);
            }
        }
            // Still part of the data case. A next address of exactly $10000 is allowed, as the
            // last byte then stands at $FFFF. Returning here stops before the second pass, which
            // relies on data addresses fitting in 16 bits.
            if (next[current] > ADDRESS_END) {
                error(st, "data passes the end of bank " + std::to_string(current));
                return false;
            }
            break;
        case Statement::BANK: {
            long b = 0;
            // After a bad .bank the current bank stays selected and the pass goes on, so further
            // errors are found in the same run.
            if (!evaluate(st.text, st, false, b)) {
                break;
            }
            if (b < 0 || b >= BANK_LIMIT) {
                error(st, "bank " + st.text + " is out of range");
                break;
            }
            current = static_cast<int>(b);
            if (next.find(current) == next.end()) {
                next[current] = bankBaseAddress(current);
            }
            break;
        }
        case Statement::ORG: {
            long a = 0;
            if (evaluate(st.text, st, false, a)) {
                // Keeps the low 16 bits: .org $18000 continues at $8000.
                next[current] = a & 0xffff;
            }
            break;
        }
        case Statement::EQU:
            break;
        }
        // The bank a data line goes to, beside its address.
        if (st.kind == Statement::DB || st.kind == Statement::DW) {
            // Bank 3 at $A123 is kept as $3A123. The second pass splits it at bit 16 again, so it
            // need not follow .bank and .org itself.
            placed[i] |= static_cast<long>(current) << 16;
        }
    }
    // Second pass: the bytes.
    for (size_t i = 0; i < statements_.size(); ++i) {
        const Statement& st = statements_[i];
        if (st.kind != Statement::DB && st.kind != Statement::DW) {
            continue;
        }
        Bank& b = bank(static_cast<int>(placed[i] >> 16));
        long a = placed[i] & 0xffff;
        const int size = st.kind == Statement::DB ? 1 : 2;
        for (const std::string& item : splitItems(st.text)) {
            long v = 0;
            // On failure the error is recorded and the bytes are still written, which keeps the
            // following items at their addresses; finish() returns false in the end.
            evaluate(item, st, true, v);
            for (int k = 0; k < size; ++k, ++a) {
                // Low byte first: dw $1234 stores $34, then $12. A db keeps just the low byte, so
                // -1 becomes $FF. Where data lines overlap, the later one wins.
                b.bytes[a] = static_cast<uint8_t>((v >> (8 * k)) & 0xff);
                b.written[a] = true;
            }
        }
    }
    // Errors from read() count as well, such as a missing file or a line that was not understood.
    return errors_.empty();
}

// Returns -1 if no bank has a written byte.
int AsmImage::lastBank() const {
    int last = -1;
    for (const auto& [number, bank] : banks_) {
        const bool any =
            std::find(bank->written.begin(), bank->written.end(), true) != bank->written.end();
        last = any ? number : last;
    }
    return last;
}

// Gaps between the first and last written bytes count as part of the range. On false, `first` and
// `last` are left unchanged.
bool AsmImage::writtenRange(int bank, int& first, int& last) const {
    const auto it = banks_.find(bank);
    if (it == banks_.end()) {
        return false;
    }
    const std::vector<bool>& written = it->second->written;
    const auto from = std::find(written.begin(), written.end(), true);
    if (from == written.end()) {
        return false;
    }
    const auto to = std::find(written.rbegin(), written.rend(), true);
    first = static_cast<int>(from - written.begin());
    // The distance from a reverse iterator to rend() is its index plus one: with $8004 written
    // last it is $8005, so 1 is taken off.
    last = static_cast<int>(written.rend() - to) - 1;
    return true;
}

// 0 means either an unknown label or one with no data after it; find() tells the two apart.
int AsmImage::extent(const std::string& label) const {
    const AsmSymbol* sym = find(label);
    return sym == nullptr ? 0 : sym->size;
}

const AsmSymbol* AsmImage::find(const std::string& label) const {
    const auto it = labels_.find(label);
    return it == labels_.end() ? nullptr : &it->second;
}

// Looks up without labels, so an equ whose text depends on a label gives the fallback, just like
// an undefined one.
long AsmImage::equ(const std::string& name, long fallback) const {
    LookupContext ctx{nullptr, &equs_, 0};
    long v = 0;
    return lookupName(&ctx, name, false, v) ? v : fallback;
}

// -1 marks an address without data, which keeps it distinct from a written 0. The range is tested
// before `written` is indexed.
int AsmImage::byteAt(int bank, int address) const {
    const auto it = banks_.find(bank);
    if (it == banks_.end() || address < 0 || address >= ADDRESS_END ||
        !it->second->written[address]) {
        return -1;
    }
    return it->second->bytes[address];
}

// Low byte first, as dw stores it. Both bytes must be written; at $FFFF the second one is out of
// range, so the result is -1.
int AsmImage::wordAt(int bank, int address) const {
    const int lo = byteAt(bank, address);
    const int hi = byteAt(bank, address + 1);
    return lo < 0 || hi < 0 ? -1 : lo | (hi << 8);
}

} // namespace velmoc
