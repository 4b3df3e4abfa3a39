/*
 * Turns a score's text into lists of line kinds, directives, definitions, track headers and
 * commands, and tells which of them stands at a line and byte. The constructor blanks block
 * comments, splits the text and reads the lines in order, because a line's kind can depend on the
 * one before it and on braces still open. Commands of all lines share one list, cut into ranges by
 * first_command_. From a command's number and tracks the queries then find the definition it
 * selects. The profile is held by reference and must outlive the outline; the text is not needed
 * after construction.
 */
#include "app/lsp_score.h"

#include <algorithm>
#include <cstring>

#include "app/lsp_text.h"

namespace velmoc::lsp {

namespace {

bool isBlankByte(char c) {
    return c == ' ' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Passes blanks, then a "/" or ";" comment, which runs to the line's end.
size_t skipBlanksAndComment(std::string_view text, size_t at) {
    while (at < text.size() && isBlankByte(text[at])) {
        ++at;
    }
    if (at < text.size() && (text[at] == ';' || text[at] == '/')) {
        // A comment looks to the callers just like the end of the line, so their loops and bounds
        // tests need no case for it.
        return text.size();
    }
    return at;
}

size_t skipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && isBlankByte(text[at])) {
        ++at;
    }
    return at;
}

// A number as the scanner reads it: a sign, then "$" or "x" and hex digits,
// "%" and binary digits, or decimal digits. `end` is left at `at` for none.
bool readNumber(std::string_view text, size_t at, size_t& end, int& value) {
    size_t i = at;
    const bool minus = i < text.size() && text[i] == '-';
    if (minus) {
        ++i;
    }
    // Unsigned, so that a number with too many digits wraps around; signed overflow would be
    // undefined.
    uint32_t v = 0;
    size_t digits = 0;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x')) {
        ++i;
        for (; i < text.size() && isHexDigit(text[i]); ++i, ++digits) {
            const char c = text[i];
            // The 0x20 bit makes a letter lower case: for "$1F" the value goes from 1 to 1 * 16 +
            // 15 = 31.
            v = v * 16u + static_cast<uint32_t>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
    } else if (i < text.size() && text[i] == '%') {
        ++i;
        for (; i < text.size() && (text[i] == '0' || text[i] == '1'); ++i, ++digits) {
            v = v * 2u + static_cast<uint32_t>(text[i] - '0');
        }
    } else {
        for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
            v = v * 10u + static_cast<uint32_t>(text[i] - '0');
        }
    }
    // A lone sign or prefix such as "-" or "$" is no number, and value is then left as it was.
    if (digits == 0) {
        end = at;
        return false;
    }
    end = i;
    value = static_cast<int>(minus ? 0u - v : v);
    return true;
}

// The bytes of a command's value, length or other arguments: numbers in
// any form, signs, dots, the length forms "%" and "#", and commas with the
// blanks around them.
size_t skipArguments(std::string_view text, size_t at) {
    // Each round passes one argument and, if a comma follows, the comma with its blanks. Otherwise
    // the end of the argument is returned, not that of the blanks after it: in "4 , 2 c" the
    // result is 5, just after the "2".
    for (;;) {
        while (at < text.size()) {
            const char c = text[at];
            // Letters count as digits only after a "$"; in "4c" the "c" must be left for the next
            // command.
            if (c == '$') {
                ++at;
                while (at < text.size() && isHexDigit(text[at])) {
                    ++at;
                }
            } else if (isDigit(c) || c == '+' || c == '-' || c == '.' || c == '%' || c == '#') {
                ++at;
            } else {
                break;
            }
        }
        const size_t comma = skipBlanks(text, at);
        if (comma < text.size() && text[comma] == ',') {
            at = skipBlanks(text, comma + 1);
            continue;
        }
        return at;
    }
}

// Text with every block comment blanked but for its line ends, as the
// readers of both programs blank them.
std::string withoutBlockComments(std::string_view text) {
    std::string out(text);
    for (size_t open = out.find("/*"); open != std::string::npos; open = out.find("/*", open)) {
        const size_t close = out.find("*/", open + 2);
        const size_t stop = close == std::string::npos ? out.size() : close + 2;
        for (size_t i = open; i < stop; ++i) {
            if (out[i] != '\n' && out[i] != '\r') {
                out[i] = ' ';
            }
        }
        open = stop;
    }
    return out;
}

// The definition kind each command's number selects, by the command's text;
// "@" selects the wave or instrument of its chip's tracks.
struct Selection {
    const char* command;
    const char* keyword;
};
constexpr Selection SELECTIONS[] = {
    {"@v", "@V"},  {"@vr", "@V"}, {"@@", "@"},   {"@@r", "@"},
    {"EP", "@EP"}, {"EN", "@EN"}, {"MP", "@MP"}, {"MH", "@MH"},
};

struct KindName {
    const char* keyword;
    const char* name;
};
constexpr KindName KIND_NAMES[] = {
    {"@", "tone envelope"},
    {"@V", "volume envelope"},
    {"@EP", "pitch envelope"},
    {"@EN", "note envelope"},
    {"@MP", "LFO"},
    {"@DPCM", "DPCM sample"},
    {"@XPCM", "XPCM sample"},
    {"@FM", "FDS wave"},
    {"@MH", "FDS hardware effect"},
    {"@MW", "FDS modulation wave"},
    {"@N", "namco106 wave"},
    {"@OP", "VRC7 instrument"},
    {"@WT", "wavetable tone"},
};

// Both ends count: tracksFrom(2, 4) sets bits 2, 3 and 4, which is 0x1C. A first above last gives
// an empty mask, and tracks must stay below 32, the width of the mask.
uint32_t tracksFrom(int first, int last) {
    uint32_t mask = 0;
    for (int t = first; t <= last; ++t) {
        mask |= 1u << t;
    }
    return mask;
}

} // namespace

std::string definitionKindName(const std::string& keyword) {
    for (const KindName& k : KIND_NAMES) {
        if (keyword == k.keyword) {
            return k.name;
        }
    }
    return "";
}

ScoreOutline::ScoreOutline(const Profile& profile, std::string_view text) : profile_(profile) {
    const std::string clean = withoutBlockComments(text);
    const std::vector<LineSpan> spans = lineSpans(clean);
    kinds_.reserve(spans.size());
    first_command_.reserve(spans.size() + 1);
    for (size_t i = 0; i < spans.size(); ++i) {
        // Noted before the line is read, so that line i has the commands from first_command_[i] up
        // to first_command_[i + 1]. Lines with 2, 0 and 3 commands give 0, 2, 2 and, from the push
        // after the loop, 5.
        first_command_.push_back(commands_.size());
        const std::string_view line =
            std::string_view(clean).substr(spans[i].begin, spans[i].end - spans[i].begin);
        readLine(static_cast<int>(i), line);
        // readLine adds exactly one kind on each of its paths, so back() is this line's kind and
        // kinds_ keeps one entry per line.
        previous_ = kinds_.back();
    }
    first_command_.push_back(commands_.size());
}

void ScoreOutline::readLine(int line, std::string_view text) {
    const bool after_definition =
        previous_ == LineKind::DEFINITION || previous_ == LineKind::CONTINUATION;
    // Inside open braces nothing is classified: a line that starts with "#" or a track letter
    // still belongs to the definition until a "}" is met.
    if (after_definition && block_open_) {
        kinds_.push_back(LineKind::CONTINUATION);
        const size_t close = text.find('}');
        Definition& d = definitions_.back();
        d.last_line = line;
        // Moved along with each line, so a definition that is never closed ends with the last line
        // of the text.
        d.end = close == std::string_view::npos ? text.size() : close + 1;
        block_open_ = close == std::string_view::npos;
        return;
    }
    block_open_ = false;
    const size_t at = skipBlanksAndComment(text, 0);
    if (at == text.size()) {
        kinds_.push_back(LineKind::BLANK);
        return;
    }
    const char first = text[at];
    LineKind kind = LineKind::UNKNOWN;
    if (first == '#' || first == '@') {
        // The first word in upper case but for its first byte, as the
        // classifier matches it.
        std::string rest(text.substr(at));
        for (size_t i = 1; i < rest.size() && !isBlankByte(rest[i]); ++i) {
            if (rest[i] >= 'a' && rest[i] <= 'z') {
                rest[i] = static_cast<char>(rest[i] - 'a' + 'A');
            }
        }
        const Keyword* k = profile_.line_rules.keywords;
        // The table ends in an empty string, so the loop stops there when no keyword fits, and the
        // length of 0 below then stands for none.
        while (k->str[0] != '\0' && rest.rfind(k->str, 0) != 0) {
            ++k;
        }
        const size_t length = std::strlen(k->str);
        if (length > 0 && k->str[0] == '#') {
            kind = LineKind::DIRECTIVE;
            const size_t arg = skipBlanks(text, at + length);
            directives_.push_back({{line, at, at + length}, k->str, std::string(text.substr(arg))});
        } else if (length > 0) {
            size_t p = skipBlanksAndComment(text, at + length);
            size_t number_end = p;
            int number = 0;
            // A definition needs its number and a "{"; the "=" between them may be left out. If
            // either is missing the kind stays UNKNOWN for now.
            if (readNumber(text, p, number_end, number)) {
                p = skipBlanksAndComment(text, number_end);
                if (p < text.size() && text[p] == '=') {
                    p = skipBlanksAndComment(text, p + 1);
                }
                if (p < text.size() && text[p] == '{') {
                    kind = LineKind::DEFINITION;
                    const size_t close = text.find('}', p);
                    block_open_ = close == std::string_view::npos;
                    // For "@V5 = { 1 }" with the keyword "@V" the name covers bytes 0 to 3 and the
                    // end is 11, one past the "}" at 10.
                    definitions_.push_back({{line, at, number_end},
                                            k->str,
                                            number,
                                            line,
                                            block_open_ ? text.size() : close + 1});
                }
            }
        }
    } else if (profile_.line_rules.startsTrackLine(first)) {
        kind = LineKind::TRACK;
        readTrackLine(line, text, at);
    }
    // A blank line outside the braces stops this, as previous_ is then BLANK and a line nobody
    // knows stays UNKNOWN.
    if (kind == LineKind::UNKNOWN && after_definition) {
        kind = LineKind::CONTINUATION; // the classifier's rule for a line nobody knows
    }
    kinds_.push_back(kind);
}

void ScoreOutline::readTrackLine(int line, std::string_view text, size_t at) {
    // The profile is told by its address, so a copy of LEGACY_PROFILE would not be taken as
    // legacy.
    const bool legacy = &profile_ == &LEGACY_PROFILE;
    TrackHeader header;
    header.letters = {line, at, at};
    size_t p = at;
    for (; p < text.size(); ++p) {
        const int trk = profile_.tracks.indexOf(text[p]);
        // For the legacy program a capital letter without a track still belongs to the header but
        // sets no bit, so the mask can end up 0.
        if (trk < 0 && !(legacy && text[p] >= 'A' && text[p] <= 'Z')) {
            break;
        }
        if (trk >= 0) {
            header.tracks |= 1u << trk;
        }
    }
    header.letters.end = p;
    tracks_.push_back(header);
    const CommandRow* rows = profile_.commands.rows;
    // Both paths below move p on by at least one byte, as a table command is never empty here, so
    // the loop must end.
    for (p = skipBlanksAndComment(text, p); p < text.size(); p = skipBlanksAndComment(text, p)) {
        CommandUse use;
        use.tracks = header.tracks;
        use.span = {line, p, p + 1};
        for (const CommandRow* row = rows; row->cmd[0] != '\0'; ++row) {
            // The first fitting row wins: where one command begins with another, the longer one is
            // found only if it stands earlier in the table.
            if (text.substr(p).rfind(row->cmd, 0) == 0) {
                use.row = row;
                use.span.end = p + std::strlen(row->cmd);
                break;
            }
        }
        if (use.row == nullptr) {
            // A byte that starts no command is kept as a use of its own with a null row, so that
            // commandBefore can still find it while it is being typed.
            use.arguments_end = use.span.end;
            commands_.push_back(use);
            p = use.span.end;
            continue;
        }
        size_t number_end = use.span.end;
        use.has_number = readNumber(text, use.span.end, number_end, use.number);
        // The further end counts, since each reader passes things the other doesn't: readNumber
        // takes "x1F", and skipArguments goes on over commas.
        use.arguments_end = std::max(number_end, skipArguments(text, use.span.end));
        commands_.push_back(use);
        p = use.arguments_end;
    }
}

LineKind ScoreOutline::kindOf(int line) const {
    // Lines out of range count as blank, so callers may ask about a place past the text.
    return line >= 0 && line < lineCount() ? kinds_[static_cast<size_t>(line)] : LineKind::BLANK;
}

const CommandUse* ScoreOutline::commandAt(int line, size_t at) const {
    if (line < 0 || line >= lineCount()) {
        return nullptr;
    }
    for (size_t i = first_command_[static_cast<size_t>(line)];
         i < first_command_[static_cast<size_t>(line) + 1]; ++i) {
        const CommandUse& c = commands_[i];
        // The begin counts and the end doesn't. With uses at bytes 2 to 4 and 4 to 5, byte 4 gives
        // the second one here, but the first one in commandBefore, which looks at what ends there.
        if (at >= c.span.begin && at < std::max(c.arguments_end, c.span.end)) {
            return &c;
        }
    }
    return nullptr;
}

const CommandUse* ScoreOutline::commandBefore(int line, size_t at) const {
    if (line < 0 || line >= lineCount()) {
        return nullptr;
    }
    for (size_t i = first_command_[static_cast<size_t>(line)];
         i < first_command_[static_cast<size_t>(line) + 1]; ++i) {
        const CommandUse& c = commands_[i];
        if (at > c.span.begin && at <= c.arguments_end) {
            return &c;
        }
    }
    return nullptr;
}

const Directive* ScoreOutline::directiveAt(int line, size_t at) const {
    for (const Directive& d : directives_) {
        // Only the keyword's bytes match; a place in the argument gives null.
        if (d.keyword.line == line && at >= d.keyword.begin && at < d.keyword.end) {
            return &d;
        }
    }
    return nullptr;
}

const Definition* ScoreOutline::definitionAt(int line, size_t at) const {
    for (const Definition& d : definitions_) {
        if (d.name.line == line && at >= d.name.begin && at < d.name.end) {
            return &d;
        }
    }
    return nullptr;
}

std::vector<std::string> ScoreOutline::kindsSelected(const CommandUse& use) const {
    std::vector<std::string> kinds;
    if (use.row == nullptr) {
        return kinds;
    }
    const std::string_view cmd = use.row->cmd;
    for (const Selection& s : SELECTIONS) {
        if (cmd == s.command) {
            kinds.emplace_back(s.keyword);
            return kinds;
        }
    }
    if (cmd != "@") {
        return kinds;
    }
    // On a chip's channel "@" selects its wave or instrument; on the
    // console's pulse channels a duty, which no definition gives.
    if (&profile_ == &LEGACY_PROFILE) {
        if ((use.tracks & tracksFrom(LEGACY_TRACK_P, LEGACY_TRACK_COUNT - 1)) != 0) {
            kinds.emplace_back("@N");
        }
        return kinds;
    }
    // These cases don't exclude each other: a track line for several chips can select several
    // kinds, and definitionUsed takes the first of them that has a definition.
    if ((use.tracks & (1u << FIRST_FDS)) != 0) {
        kinds.emplace_back("@FM");
    }
    // The range ends one track before the next chip's first, here and for "@OP", so it holds only
    // while the tracks are numbered in this order.
    if ((use.tracks & tracksFrom(FIRST_N106, FIRST_FME7 - 1)) != 0) {
        kinds.emplace_back("@N");
    }
    if ((use.tracks & tracksFrom(FIRST_VRC7, FIRST_VRC6 - 1)) != 0) {
        kinds.emplace_back("@OP");
    }
    return kinds;
}

const Definition* ScoreOutline::definitionOf(const std::string& keyword, int number) const {
    // Searched from the back because a later definition replaces an earlier one with the same
    // number. The pointer goes into definitions_ and is good only while the outline lives.
    for (auto d = definitions_.rbegin(); d != definitions_.rend(); ++d) {
        if (d->keyword == keyword && d->number == number) {
            return &*d;
        }
    }
    return nullptr;
}

const Definition* ScoreOutline::definitionUsed(const CommandUse& use) const {
    if (!use.has_number) {
        return nullptr;
    }
    for (const std::string& k : kindsSelected(use)) {
        if (const Definition* d = definitionOf(k, use.number)) {
            return d;
        }
    }
    return nullptr;
}

const char* ScoreOutline::program() const {
    return &profile_ == &LEGACY_PROFILE ? "velmoc-legacy" : "velmoc";
}

} // namespace velmoc::lsp
