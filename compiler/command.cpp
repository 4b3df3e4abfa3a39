#include "compiler/command.h"

#include <cstdint>

namespace velmoc {

namespace {

constexpr int SEMITONES = 12;
constexpr int NOTES_PER_OCTAVE_CODE = 16;
// The frequency register of a channel takes values in this range.
constexpr int32_t FREQUENCY_MIN = 8;
constexpr int32_t FREQUENCY_MAX = 2033;

double framesAtTbase(int32_t frames, double tbase) {
    return frames / tbase;
}

void reportLength(Diagnostics& diag, const SourcePlace& at) {
    diag.reportError(ERR_NOTE_LENGTH_VALUE, at);
}

// Reads the optional ", length" after the value of "n" and "@n".
double readNoteLength(const Analysis& an, Diagnostics& diag, Scanner& scan, const SourcePlace& at) {
    scan.skipBlanksAndComment();
    double len = an.length;
    if (scan.skip(',')) {
        scan.skipBlanksAndComment();
        len = readLength(scan, an.length, an.tbase);
        if (len <= 0) {
            reportLength(diag, at);
            len = 0;
        }
    }
    return len;
}

// Semitones above c of the internal octave 0 split into octave and semitone,
// as stepping by twelve would.
int32_t noteCode(int32_t octave, int32_t semitone) {
    int32_t octaves = semitone / SEMITONES;
    int32_t rest = semitone % SEMITONES;
    if (rest < 0) {
        rest += SEMITONES;
        --octaves;
    }
    return wrapAdd(wrapMul(wrapAdd(octave, octaves), NOTES_PER_OCTAVE_CODE), rest);
}

} // namespace

// The three notes below internal octave 0 that the driver can still play keep
// codes of their own; everything else is held to the note range.
int32_t clampNote(int32_t code) {
    switch (code) {
    case -5:
        return 15;
    case -6:
        return 14;
    case -7:
        return 13;
    default:
        break;
    }
    if (code < 0) {
        return 0;
    }
    return code > CMD_NOTE_MAX ? CMD_NOTE_MAX : code;
}

namespace {

// Shared by the length-only commands: `allow_zero` lets a length of 0 pass.
void lengthOnly(const Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no,
                Scanner& scan, const SourcePlace& at, int enable, bool allow_zero) {
    double len = readLength(scan, an.length, an.tbase);
    if (len < 0 || (len == 0 && !allow_zero)) {
        reportLength(diag, at);
        len = 0;
    }
    if (enable != 0) {
        storeTimed(cmd, com_no, at.line, len);
    }
}

} // namespace

void reserveRecords(RecordList& list, size_t size) {
    // A small list doubles. A large one takes room at once for all a list may
    // hold with its end record: the system hands out that memory only as
    // records are written into it, so a large list costs what it holds, is
    // never copied again and leaves no freed storage behind (a run keeps
    // several lists at once, one per stage of its tracks).
    constexpr size_t SMALL = 4096;
    size_t grown = list.capacity();
    while (grown < size) {
        grown = grown < 16                                   ? 16
                : grown >= SMALL && grown < CMD_LIST_MAX + 1 ? CMD_LIST_MAX + 1
                                                             : grown * 2;
    }
    list.reserve(grown);
}

void growAndAppend(RecordList& list, const CommandRecord& rec) {
    reserveRecords(list, list.size() + 1);
    list.push_back(rec);
}

double readSimpleLength(Scanner& scan, double def, FramesToCounts frames, double rate, bool& zero) {
    zero = false;
    if (scan.peek() == '#' || scan.peek() == '%') {
        const bool in_frames = scan.peek() == '#';
        scan.advance();
        const Number value = scan.readNumber();
        if (value.used == 0) {
            return -1;
        }
        return in_frames ? frames(value.value, rate) : value.value;
    }
    const Number divisor = scan.readNumber();
    double len = def;
    if (divisor.used != 0) {
        zero = divisor.value == 0;
        len = zero ? -1 : WHOLE_NOTE / divisor.value;
    }
    // A length of -1 that no divisor of 0 gave takes no dots.
    if (len != -1 || zero) {
        double addend = len;
        while (scan.skip('.')) {
            addend /= 2;
            len += addend;
        }
        if (zero) {
            len = -1;
        }
    }
    return len;
}

int32_t readNoteCode(Scanner& scan, int32_t octave, int32_t semitone) {
    return clampNote(readWrittenNoteCode(scan, octave, semitone));
}

int32_t readNoteCodeNoticed(Scanner& scan, int32_t octave, int32_t semitone, Diagnostics& diag,
                            const SourcePlace& at, int enable) {
    const int32_t written = readWrittenNoteCode(scan, octave, semitone);
    const int32_t code = clampNote(written);
    if (enable != 0 && code != written && !(code >= 13 && code <= 15 && written < 0)) {
        diag.notice({NoticeKind::NOTE_CLAMPED, at, code, written});
    }
    return code;
}

int32_t readWrittenNoteCode(Scanner& scan, int32_t octave, int32_t semitone) {
    for (;;) {
        if (scan.skip('+')) {
            semitone = wrapAdd(semitone, 1);
        } else if (scan.skip('-')) {
            semitone = wrapSub(semitone, 1);
        } else {
            break;
        }
    }
    return noteCode(octave, semitone);
}

double readLengthWithoutSubtraction(Scanner& scan, double def, double tbase) {
    bool zero = false;
    return readSimpleLength(scan, def, framesAtTbase, tbase, zero);
}

namespace {

// A length of one to eight digits and its dots, the length nearly every
// command has, into `len`; false for anything else, which the whole reading
// takes (the scanner has not moved then).
bool readPlainLength(Scanner& scan, double& len) {
    if (scan.peek() < '1' || scan.peek() > '9') {
        return false;
    }
    constexpr size_t DIGITS_MAX = 8; // no wrapping to care about
    int32_t divisor = 0;
    size_t n = 0;
    for (char c; (c = scan.peek(n)) >= '0' && c <= '9'; ++n) {
        if (n == DIGITS_MAX) {
            return false;
        }
        divisor = divisor * 10 + (c - '0');
    }
    double whole = WHOLE_NOTE / divisor;
    double addend = whole;
    for (; scan.peek(n) == '.'; ++n) {
        addend /= 2;
        whole += addend;
    }
    if (scan.peek(n) == '-') {
        return false;
    }
    scan.advance(n);
    len = whole;
    return true;
}

} // namespace

double readLength(Scanner& scan, double def, double tbase) {
    double len = 0;
    if (readPlainLength(scan, len)) {
        return len;
    }
    bool zero = false;
    len = readSimpleLength(scan, def, framesAtTbase, tbase, zero);
    if (scan.skip('-')) {
        bool sub_zero = false;
        len -= readSimpleLength(scan, def, framesAtTbase, tbase, sub_zero);
        zero = zero || sub_zero;
    }
    if (zero) {
        len = -1;
    }
    return len;
}

void readParameters(int n, CommandRecord& cmd, int com_no, Scanner& scan, const SourcePlace& at,
                    int enable) {
    int32_t param[CMD_PARAM_COUNT] = {};
    if (n > CMD_PARAM_COUNT) {
        n = CMD_PARAM_COUNT;
    }
    for (int i = 0; i < n; ++i) {
        const Number value = scan.readNumber();
        param[i] = value.used != 0 ? value.value : PARAM_OMITTED;
        if (i == n - 1) {
            break;
        }
        scan.skipBlanksAndComment();
        if (scan.skip(',')) {
            scan.skipBlanksAndComment();
        }
    }
    if (enable != 0) {
        storeTimed(cmd, com_no, at.line, 0);
        for (int i = 0; i < n; ++i) {
            cmd.param[i] = param[i];
        }
    }
}

void readDefaultLengthCommand(Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no,
                              Scanner& scan, const SourcePlace& at, int enable) {
    cmd.line = at.line;
    cmd.cmd = com_no;
    cmd.len = readLength(scan, -1, an.tbase);
    if (cmd.len <= 0) {
        reportLength(diag, at);
    } else if (enable != 0) {
        an.length = cmd.len;
    }
}

void readNoteCommand(Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no, Scanner& scan,
                     const SourcePlace& at, int enable) {
    const int32_t code =
        readNoteCodeNoticed(scan, an.octave, wrapAdd(com_no, an.transpose), diag, at, enable);
    double len = readLength(scan, an.length, an.tbase);
    if (len <= 0) {
        reportLength(diag, at);
        len = 0;
    }
    if (enable != 0) {
        storeTimed(cmd, code, at.line, len);
    }
}

// Without a number the scanner steps one byte on (never past the line's end).
void readNoteNumberCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd, Scanner& scan,
                           const SourcePlace& at, int enable) {
    const Number number = scan.readNumber();
    if (number.used == 0) {
        diag.reportError(ERR_PITCH_VALUE, at);
        scan.advance();
        return;
    }
    const int32_t code = number.value < 0              ? 0
                         : number.value > CMD_NOTE_MAX ? CMD_NOTE_MAX
                                                       : number.value;
    const double len = readNoteLength(an, diag, scan, at);
    if (enable != 0) {
        storeTimed(cmd, code, at.line, len);
    }
}

// Without a number, or with one out of range, the scanner steps one byte on
// (never past the line's end).
void readFrequencyCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no,
                          Scanner& scan, const SourcePlace& at, int enable) {
    const Number value = scan.readNumber();
    if (value.used == 0 || value.value < FREQUENCY_MIN || value.value > FREQUENCY_MAX) {
        diag.reportError(ERR_PITCH_VALUE, at);
        scan.advance();
        return;
    }
    const double len = readNoteLength(an, diag, scan, at);
    if (enable != 0) {
        storeTimed(cmd, com_no, at.line, len);
        cmd.param[0] = value.value;
    }
}

void readLengthCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no,
                       Scanner& scan, const SourcePlace& at, int enable) {
    lengthOnly(an, diag, cmd, com_no, scan, at, enable, false);
}

void readReleaseCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no,
                        Scanner& scan, const SourcePlace& at, int enable) {
    lengthOnly(an, diag, cmd, com_no, scan, at, enable, true);
}

} // namespace velmoc
