// Reads one track's byte-code back from a song data file and tells it the way
// the driver reads it, one event a line, so that tests can state byte-code
// readably. Each driver format has its own codes: Driver::Velmoc for velmoc,
// Driver::Legacy for velmoc-legacy.
//
// The track is the text from its label ("songdata_04:", or for the legacy
// program the song data file's base name: "song_04:") up to the next track's
// label; placement lines (".bank", ".org") standing just before that label
// belong to the next track and are left out. Its "db" bytes are read as
// events; labels, "dw" addresses and directives are shown where they stand.
//
// Events (N decimal, $hh hexadecimal):
//   note c4 len N          a note byte and its length; names as in the score:
//                          c c+ d d+ e f f+ g g+ a a+ b and the written octave
//                          (velmoc: o4c is $20, legacy: o4c is $30); the codes
//                          13 to 15 are a, a+, b of the octave below the
//                          lowest c; other codes show as "note $hh"
//   frequency N len N      a note by its 11-bit frequency value ($f6)
//   rest len N             key off ($fc)
//   wait len N             time passes, the key as it is ($f4)
//                          A length over 255 frames is a first event of 255
//                          followed by waits or rests (or, for a self-delay
//                          release, notes) of the rest, as the driver reads it.
//   volume N               $fd with $80 + volume
//   envelope N             $fd with an envelope number ($00 + n; on track P
//                          $c0 + n); on the legacy track F an "EH" writes the
//                          same values and reads as an envelope
//   hard-envelope M,S      $fd on velmoc's track P with mode × 64 + speed
//   tone N                 $fe with velmoc's $80 + n, the legacy $83 + 4n
//   tone-envelope N        $fe with an envelope number
//   sweep A,B              $f9 with A × 16 + B
//   detune N               $fa: $80 + n for n of 0 or more, else -n ("-0" for $00)
//   lfo N, lfo off         $fb
//   pitch-envelope N|off   $f8
//   note-envelope N|off    $f7
//   hard-effect N|off      $f3 (velmoc only)
//   fm-lfo-fs N|off        $ed
//   fm-lfo-ff N            $ec
//   pan $hh                $f0 with the pan/volume byte
//   driver-w N, driver-m N $f1, $ef
//   mode N                 $f2
//   write $hhhh $hh        $f5: address, value
//   repeat-escape to L     $a1 and its address line
//   repeat-end count N to L  $a0, the pass count and its address line
//   bank-jump to L         $ee with its bank line ("bank(L)*2", legacy
//                          "bank(L)") and address line
//   end                    $ff
// Labels of the track itself are shown short, as "NAME:" where they stand
// and as NAME in the events that name them: "loop" (..._lp), "repK" and
// "exitK" (the start and exit of driver repeat K, ..._lp_000K and
// ..._lp_exit_000K), "bankK" (..._bnk00K); any other label stands whole.
// Directives are shown with single blanks (".bank 1", ".org $a000").
// Nothing is hidden: a byte that starts no event, or whose operand fits no
// form, shows as "byte $hh" (the operand bytes read so far too); a bank or
// address line that no event takes shows as "db TEXT" or "dw NAME", and any
// other line as "line TEXT".
#pragma once

#include <cctype>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velmoc::bytecode {

enum class Driver { Velmoc, Legacy };

namespace detail {

enum class Kind { Byte, Expression, Address, Label, Directive, Other };

struct Token {
    Kind kind;
    std::string text; // the byte's value for Kind::Byte is in `value`
    int value = 0;
};

inline std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

inline std::string hex(int value, int digits = 2) {
    char text[16];
    std::snprintf(text, sizeof text, "$%0*x", digits, value);
    return text;
}

inline std::string digits(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

// "$hh" with one or two hexadecimal digits.
inline std::optional<int> byteValue(const std::string& s) {
    if (s.size() < 2 || s.size() > 3 || s[0] != '$') {
        return std::nullopt;
    }
    for (size_t i = 1; i < s.size(); ++i) {
        if (std::isxdigit(static_cast<unsigned char>(s[i])) == 0) {
            return std::nullopt;
        }
    }
    return std::stoi(s.substr(1), nullptr, 16);
}

inline std::vector<std::string> splitOperands(const std::string& s) {
    std::vector<std::string> parts;
    std::istringstream in(s);
    for (std::string part; std::getline(in, part, ',');) {
        parts.push_back(trim(part));
    }
    return parts;
}

// The line without its comment, blanks collapsed.
inline std::string bareLine(const std::string& line) {
    std::istringstream in(line.substr(0, line.find(';')));
    std::string bare;
    for (std::string word; in >> word;) {
        bare += (bare.empty() ? "" : " ") + word;
    }
    return bare;
}

inline void addTokens(std::vector<Token>& tokens, const std::string& line) {
    const std::string bare = bareLine(line);
    if (bare.empty()) {
        return;
    }
    const std::string word = bare.substr(0, bare.find(' '));
    const std::string rest = word.size() < bare.size() ? bare.substr(word.size() + 1) : "";
    if (word == bare && word.back() == ':') {
        tokens.push_back({Kind::Label, word.substr(0, word.size() - 1)});
    } else if (word == "db" && !rest.empty()) {
        for (const std::string& operand : splitOperands(rest)) {
            const std::optional<int> value = byteValue(operand);
            tokens.push_back({value ? Kind::Byte : Kind::Expression, operand, value.value_or(0)});
        }
    } else if (word == "dw" && !rest.empty()) {
        for (const std::string& operand : splitOperands(rest)) {
            tokens.push_back({Kind::Address, operand});
        }
    } else if (word[0] == '.') {
        tokens.push_back({Kind::Directive, bare});
    } else {
        tokens.push_back({Kind::Other, bare});
    }
}

// "PREFIX_NN" when the bare line is a track label, else empty.
inline std::string trackLabelOf(const std::string& line, const std::string& prefix) {
    const std::string bare = bareLine(line);
    const size_t n = prefix.size();
    if (bare.size() == n + 4 && bare.compare(0, n, prefix) == 0 && bare[n] == '_' &&
        std::isdigit(static_cast<unsigned char>(bare[n + 1])) != 0 &&
        std::isdigit(static_cast<unsigned char>(bare[n + 2])) != 0 && bare[n + 3] == ':') {
        return bare.substr(0, n + 3);
    }
    return "";
}

// The tokens of the lines after `label` up to the next track label.
inline std::optional<std::vector<Token>>
trackTokens(const std::string& text, const std::string& prefix, const std::string& label) {
    std::istringstream in(text);
    bool inside = false;
    bool found = false;
    std::vector<Token> tokens;
    for (std::string line; std::getline(in, line);) {
        const std::string track = trackLabelOf(line, prefix);
        if (!track.empty()) {
            inside = track == label && !found;
            found = found || inside;
        } else if (inside) {
            addTokens(tokens, line);
        }
    }
    while (!tokens.empty() && tokens.back().kind == Kind::Directive) {
        tokens.pop_back();
    }
    if (!found) {
        return std::nullopt;
    }
    return tokens;
}

// What one reading needs to know about the track.
struct Track {
    Driver driver;
    char letter;
    std::string label; // "songdata_04"
    std::string prefix;

    // The number after `head` when `name` is `head` and exactly `width` digits.
    std::optional<int> numbered(const std::string& name, const std::string& head, int width) const {
        if (name.size() != head.size() + static_cast<size_t>(width) ||
            name.compare(0, head.size(), head) != 0) {
            return std::nullopt;
        }
        for (size_t i = head.size(); i < name.size(); ++i) {
            if (std::isdigit(static_cast<unsigned char>(name[i])) == 0) {
                return std::nullopt;
            }
        }
        return std::stoi(name.substr(head.size()));
    }

    std::string shortLabel(const std::string& name) const {
        if (name == label + "_lp") {
            return "loop";
        }
        if (const auto k = numbered(name, label + "_lp_", 4)) {
            return "rep" + std::to_string(*k);
        }
        if (const auto k = numbered(name, label + "_lp_exit_", 4)) {
            return "exit" + std::to_string(*k);
        }
        const std::string bank_head = (driver == Driver::Velmoc ? label : prefix) + "_bnk";
        if (const auto k = numbered(name, bank_head, 3)) {
            return "bank" + std::to_string(*k);
        }
        return name;
    }
};

inline std::string noteName(int code, Driver driver) {
    static const char* const names[] = {"c",  "c+", "d",  "d+", "e",  "f",
                                        "f+", "g",  "g+", "a",  "a+", "b"};
    const int lowest_octave = driver == Driver::Velmoc ? 2 : 1;
    const int semitone = code % 16;
    if (semitone < 12) {
        return names[semitone] + std::to_string(code / 16 + lowest_octave);
    }
    if (code >= 13 && code <= 15) {
        return names[semitone - 4] + std::to_string(lowest_octave - 1);
    }
    return hex(code);
}

inline std::string numberOrOff(const char* name, int value) {
    return std::string(name) + " " + (value == 0xff ? "off" : std::to_string(value));
}

inline std::optional<std::string> volumeEvent(int b, const Track& t) {
    const bool track_p = t.letter == 'P';
    const int volume_top = t.driver == Driver::Legacy && track_p ? 0xbf : 0x9f;
    if (b >= 0x80 && b <= volume_top) {
        return "volume " + std::to_string(b & 0x3f);
    }
    if (track_p && b >= 0xc0) {
        return "envelope " + std::to_string(b & 0x3f);
    }
    if (!track_p && b < 0x80) {
        return "envelope " + std::to_string(b);
    }
    if (track_p && b < 0x80 && t.driver == Driver::Velmoc) {
        return "hard-envelope " + std::to_string(b >> 6) + "," + std::to_string(b & 0x3f);
    }
    return std::nullopt;
}

inline std::optional<std::string> toneEvent(int b, Driver driver) {
    if (b < 0x80) {
        return "tone-envelope " + std::to_string(b);
    }
    if (driver == Driver::Velmoc && b <= 0x8f) {
        return "tone " + std::to_string(b - 0x80);
    }
    if (driver == Driver::Legacy && (b - 0x83) % 4 == 0 && b <= 0x8f) {
        return "tone " + std::to_string((b - 0x83) / 4);
    }
    return std::nullopt;
}

inline std::string detuneEvent(int b) {
    return b >= 0x80 ? "detune " + std::to_string(b - 0x80) : "detune -" + std::to_string(b);
}

// What follows an opcode besides its operand bytes.
enum class Line { None, Address, BankAndAddress };

struct Layout {
    int bytes;
    Line line = Line::None;
};

inline std::optional<Layout> layoutOf(int code, Driver driver) {
    if (code <= 0x8f) {
        return Layout{1};
    }
    switch (code) {
    case 0xa0:
        return Layout{1, Line::Address};
    case 0xa1:
        return Layout{0, Line::Address};
    case 0xee:
        return Layout{0, Line::BankAndAddress};
    case 0xff:
        return Layout{0};
    case 0xf5:
    case 0xf6:
        return Layout{3};
    case 0xf3:
        if (driver == Driver::Legacy) {
            return std::nullopt;
        }
        return Layout{1};
    case 0xec:
    case 0xed:
    case 0xef:
    case 0xf0:
    case 0xf1:
    case 0xf2:
    case 0xf4:
    case 0xf7:
    case 0xf8:
    case 0xf9:
    case 0xfa:
    case 0xfb:
    case 0xfc:
    case 0xfd:
    case 0xfe:
        return Layout{1};
    default:
        return std::nullopt;
    }
}

// What an opcode read with its operands says; nothing when they fit no form.
struct Operands {
    std::vector<int> b;
    std::string bank;    // the bank line's text
    std::string address; // the address line's label
};

inline std::optional<std::string> describe(int code, const Operands& o, const Track& t) {
    const auto len = [&o](size_t i) { return " len " + std::to_string(o.b[i]); };
    if (code <= 0x8f) {
        return "note " + noteName(code, t.driver) + len(0);
    }
    switch (code) {
    case 0xa0:
        return "repeat-end count " + std::to_string(o.b[0]) + " to " + t.shortLabel(o.address);
    case 0xa1:
        return "repeat-escape to " + t.shortLabel(o.address);
    case 0xee: {
        const std::string bank = "bank(" + o.address + ")";
        if (o.bank != (t.driver == Driver::Velmoc ? bank + "*2" : bank)) {
            return std::nullopt;
        }
        return "bank-jump to " + t.shortLabel(o.address);
    }
    case 0xff:
        return "end";
    case 0xec:
        return "fm-lfo-ff " + std::to_string(o.b[0]);
    case 0xed:
        return numberOrOff("fm-lfo-fs", o.b[0]);
    case 0xef:
        return "driver-m " + std::to_string(o.b[0]);
    case 0xf0:
        return "pan " + hex(o.b[0]);
    case 0xf1:
        return "driver-w " + std::to_string(o.b[0]);
    case 0xf2:
        return "mode " + std::to_string(o.b[0]);
    case 0xf3:
        return numberOrOff("hard-effect", o.b[0]);
    case 0xf4:
        return "wait" + len(0);
    case 0xf5:
        return "write " + hex(o.b[1] * 256 + o.b[0], 4) + " " + hex(o.b[2]);
    case 0xf6:
        if (o.b[1] > 7) {
            return std::nullopt;
        }
        return "frequency " + std::to_string(o.b[1] * 256 + o.b[0]) + len(2);
    case 0xf7:
        return numberOrOff("note-envelope", o.b[0]);
    case 0xf8:
        return numberOrOff("pitch-envelope", o.b[0]);
    case 0xf9:
        return "sweep " + std::to_string(o.b[0] >> 4) + "," + std::to_string(o.b[0] & 15);
    case 0xfa:
        return detuneEvent(o.b[0]);
    case 0xfb:
        if (o.b[0] >= 0x80 && o.b[0] != 0xff) {
            return std::nullopt;
        }
        return numberOrOff("lfo", o.b[0]);
    case 0xfc:
        return "rest" + len(0);
    case 0xfd:
        return volumeEvent(o.b[0], t);
    default: // 0xfe
        return toneEvent(o.b[0], t.driver);
    }
}

// Reads the events from `tokens`, one line each.
class Reader {
  public:
    Reader(const std::vector<Token>& tokens, const Track& track) : tokens_(tokens), track_(track) {}

    std::vector<std::string> events() {
        while (at_ < tokens_.size()) {
            const Token& token = tokens_[at_++];
            if (token.kind == Kind::Byte) {
                opcode(token.value);
            } else {
                lines_.push_back(shown(token));
            }
        }
        return lines_;
    }

  private:
    std::string shown(const Token& token) const {
        switch (token.kind) {
        case Kind::Label:
            return track_.shortLabel(token.text) + ":";
        case Kind::Directive:
            return token.text;
        case Kind::Expression:
            return "db " + token.text;
        case Kind::Address:
            return "dw " + track_.shortLabel(token.text);
        case Kind::Other:
            return "line " + token.text;
        default:
            return "byte " + hex(token.value);
        }
    }

    // The text of the next token when it is of `kind`; it is then taken.
    std::optional<std::string> take(Kind kind) {
        if (at_ >= tokens_.size() || tokens_[at_].kind != kind) {
            return std::nullopt;
        }
        return tokens_[at_++].text;
    }

    void opcode(int code) {
        const std::optional<Layout> layout = layoutOf(code, track_.driver);
        const size_t start = at_;
        Operands o;
        bool whole = layout.has_value();
        for (int i = 0; whole && i < layout->bytes; ++i) {
            whole = at_ < tokens_.size() && tokens_[at_].kind == Kind::Byte;
            if (whole) {
                o.b.push_back(tokens_[at_++].value);
            }
        }
        const size_t after_bytes = at_;
        if (whole && layout->line == Line::BankAndAddress) {
            const auto bank = take(Kind::Expression);
            o.bank = bank.value_or("");
            whole = bank.has_value();
        }
        if (whole && layout->line != Line::None) {
            const auto address = take(Kind::Address);
            o.address = address.value_or("");
            whole = address.has_value();
        }
        const std::optional<std::string> event =
            whole ? describe(code, o, track_) : std::optional<std::string>();
        if (event) {
            lines_.push_back(*event);
            return;
        }
        // Shown byte by byte; the lines after the bytes are read on their own.
        lines_.push_back("byte " + hex(code));
        if (!whole) {
            at_ = start;
            return;
        }
        for (int b : o.b) {
            lines_.push_back("byte " + hex(b));
        }
        at_ = after_bytes;
    }

    const std::vector<Token>& tokens_;
    const Track& track_;
    size_t at_ = 0;
    std::vector<std::string> lines_;
};

} // namespace detail

// The track letters of each program, in the order of their numbers.
inline const char* trackLetters(Driver driver) {
    return driver == Driver::Velmoc ? "ABCDEFGHIJKLMNOPQRSTUVWXYZab" : "ABCDEFPQRSTUVW";
}

// The start of every label of the song data file `file_name`: "songdata"
// for velmoc, the file's base name for the legacy program.
inline std::string labelPrefix(Driver driver, const std::string& file_name) {
    if (driver == Driver::Velmoc) {
        return "songdata";
    }
    const size_t slash = file_name.find_last_of('/');
    const std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    return base.substr(0, base.rfind('.'));
}

// The events of track `letter` in the song data text `song_data`, whose
// labels start with `prefix`; one line "no track LABEL" when it is not there.
inline std::vector<std::string> trackEvents(const std::string& song_data, Driver driver,
                                            char letter, const std::string& prefix) {
    const std::string letters = trackLetters(driver);
    const size_t index = letters.find(letter);
    if (index == std::string::npos) {
        return {std::string("no track ") + letter};
    }
    const detail::Track track{driver, letter,
                              prefix + "_" + detail::digits(static_cast<int>(index), 2), prefix};
    const auto tokens = detail::trackTokens(song_data, prefix, track.label);
    if (!tokens) {
        return {"no track " + track.label};
    }
    return detail::Reader(*tokens, track).events();
}

// The events joined by `separator`.
inline std::string joined(const std::vector<std::string>& events, const std::string& separator) {
    std::string text;
    for (const std::string& e : events) {
        text += (text.empty() ? "" : separator) + e;
    }
    return text;
}

} // namespace velmoc::bytecode
