#include "compiler/command.h"

#include <cstdint>

namespace velmoc {

namespace {

constexpr int SEMITONES = 12;
constexpr int NOTES_PER_OCTAVE_CODE = 16;
// The frequency register of a channel takes values in this range.
constexpr int32_t FREQUENCY_MIN = 8;
constexpr int32_t FREQUENCY_MAX = 2033;

// One byte further after a bad value, but never past the end of the line.
char* stepOver(char* ptr) {
    return *ptr != '\0' ? ptr + 1 : ptr;
}

double framesAtTbase(int32_t frames, double tbase) {
    return frames / tbase;
}

void reportLength(Diagnostics& diag, const CMD& cmd, int line) {
    diag.dispError(ERR_NOTE_LENGTH_VALUE, cmd.filename, line);
}

// Reads the optional ", length" after the value of "n" and "@n".
char* readNoteLength(const Analysis& an, Diagnostics& diag, CMD& cmd, char* ptr, int line,
                     double& len) {
    ptr = skipSpace(ptr);
    len = an.length;
    if (*ptr == ',') {
        ptr = skipSpace(ptr + 1);
        ptr = getLength(ptr, len, an.length, an.tbase);
        if (len <= 0) {
            reportLength(diag, cmd, line);
            len = 0;
        }
    }
    return ptr;
}

void storeTimed(CMD& cmd, int32_t code, int line, double len) {
    cmd.line = line;
    cmd.cmd = code;
    cmd.len = len;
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

// Shared by the length-only commands: `allow_zero` lets a length of 0 pass.
char* lengthOnly(const Analysis& an, Diagnostics& diag, CMD& cmd, int com_no, char* ptr, int line,
                 int enable, bool allow_zero) {
    double len = 0;
    ptr = getLength(ptr, len, an.length, an.tbase);
    if (len < 0 || (len == 0 && !allow_zero)) {
        reportLength(diag, cmd, line);
        len = 0;
    }
    if (enable != 0) {
        storeTimed(cmd, com_no, line, len);
    }
    return ptr;
}

} // namespace

void reserveRecords(CmdList& list, size_t size) {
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

void growAndAppend(CmdList& list, const CMD& rec) {
    reserveRecords(list, list.size() + 1);
    list.push_back(rec);
}

char* readSimpleLength(char* ptr, double& len, double def, FramesToCounts frames, double rate,
                       bool& zero) {
    int cnt = 0;
    zero = false;
    if (*ptr == '#' || *ptr == '%') {
        const bool in_frames = *ptr == '#';
        ++ptr;
        const int32_t value = Asc2Int(ptr, &cnt);
        if (cnt == 0) {
            len = -1;
            return ptr;
        }
        len = in_frames ? frames(value, rate) : value;
        return ptr + cnt;
    }
    const int32_t divisor = Asc2Int(ptr, &cnt);
    if (cnt == 0) {
        len = def;
    } else if (divisor == 0) {
        zero = true;
        len = -1;
        ptr += cnt;
    } else {
        len = WHOLE_NOTE / divisor;
        ptr += cnt;
    }
    if (len != -1 || zero) {
        double addend = len;
        while (*ptr == '.') {
            addend /= 2;
            len += addend;
            ++ptr;
        }
        if (zero) {
            len = -1;
        }
    }
    return ptr;
}

char* readNoteCode(char* ptr, int32_t octave, int32_t semitone, int32_t& code) {
    for (;; ++ptr) {
        if (*ptr == '+') {
            semitone = wrapAdd(semitone, 1);
        } else if (*ptr == '-') {
            semitone = wrapSub(semitone, 1);
        } else {
            break;
        }
    }
    code = clampNote(noteCode(octave, semitone));
    return ptr;
}

char* getLengthSub(char* ptr, double& len, double def, double tbase) {
    bool zero = false;
    return readSimpleLength(ptr, len, def, framesAtTbase, tbase, zero);
}

namespace {

// A length of one to eight digits and its dots, the length nearly every
// command has; null for anything else, which the whole reading takes.
char* readPlainLength(char* ptr, double& len) {
    if (*ptr < '1' || *ptr > '9') {
        return nullptr;
    }
    constexpr int DIGITS_MAX = 8; // no wrapping to care about
    int32_t divisor = 0;
    char* p = ptr;
    for (int n = 0; *p >= '0' && *p <= '9'; ++p, ++n) {
        if (n == DIGITS_MAX) {
            return nullptr;
        }
        divisor = divisor * 10 + (*p - '0');
    }
    double whole = WHOLE_NOTE / divisor;
    double addend = whole;
    for (; *p == '.'; ++p) {
        addend /= 2;
        whole += addend;
    }
    if (*p == '-') {
        return nullptr;
    }
    len = whole;
    return p;
}

} // namespace

char* getLength(char* ptr, double& len, double def, double tbase) {
    if (char* end = readPlainLength(ptr, len)) {
        return end;
    }
    bool zero = false;
    ptr = readSimpleLength(ptr, len, def, framesAtTbase, tbase, zero);
    if (*ptr == '-') {
        double sub = 0;
        bool sub_zero = false;
        ptr = readSimpleLength(ptr + 1, sub, def, framesAtTbase, tbase, sub_zero);
        len -= sub;
        zero = zero || sub_zero;
    }
    if (zero) {
        len = -1;
    }
    return ptr;
}

char* setCommandBuf(int n, CMD& cmd, int com_no, char* ptr, int line, int enable) {
    int32_t param[CMD_PARAM_COUNT] = {};
    if (n > CMD_PARAM_COUNT) {
        n = CMD_PARAM_COUNT;
    }
    for (int i = 0; i < n; ++i) {
        int cnt = 0;
        const int32_t value = Asc2Int(ptr, &cnt);
        param[i] = cnt != 0 ? value : PARAM_OMITTED;
        ptr += cnt;
        if (i == n - 1) {
            break;
        }
        ptr = skipSpace(ptr);
        if (*ptr == ',') {
            ptr = skipSpace(ptr + 1);
        }
    }
    if (enable != 0) {
        storeTimed(cmd, com_no, line, 0);
        for (int i = 0; i < n; ++i) {
            cmd.param[i] = param[i];
        }
    }
    return ptr;
}

char* setCommandBufL(Analysis& an, Diagnostics& diag, CMD& cmd, int com_no, char* ptr, int line,
                     int enable) {
    cmd.line = line;
    cmd.cmd = com_no;
    ptr = getLength(ptr, cmd.len, -1, an.tbase);
    if (cmd.len <= 0) {
        reportLength(diag, cmd, line);
    } else if (enable != 0) {
        an.length = cmd.len;
    }
    return ptr;
}

char* setCommandBufN(Analysis& an, Diagnostics& diag, CMD& cmd, int com_no, char* ptr, int line,
                     int enable) {
    int32_t code = 0;
    ptr = readNoteCode(ptr, an.octave, wrapAdd(com_no, an.transpose), code);
    double len = 0;
    ptr = getLength(ptr, len, an.length, an.tbase);
    if (len <= 0) {
        reportLength(diag, cmd, line);
        len = 0;
    }
    if (enable != 0) {
        storeTimed(cmd, code, line, len);
    }
    return ptr;
}

char* setCommandBufN0(Analysis& an, Diagnostics& diag, CMD& cmd, char* ptr, int line, int enable) {
    int cnt = 0;
    int32_t number = Asc2Int(ptr, &cnt);
    if (cnt == 0) {
        diag.dispError(ERR_PITCH_VALUE, cmd.filename, line);
        return stepOver(ptr);
    }
    if (number < 0) {
        number = 0;
    } else if (number > CMD_NOTE_MAX) {
        number = CMD_NOTE_MAX;
    }
    double len = 0;
    ptr = readNoteLength(an, diag, cmd, ptr + cnt, line, len);
    if (enable != 0) {
        storeTimed(cmd, number, line, len);
    }
    return ptr;
}

char* setCommandBufN1(Analysis& an, Diagnostics& diag, CMD& cmd, int com_no, char* ptr, int line,
                      int enable) {
    int cnt = 0;
    const int32_t value = Asc2Int(ptr, &cnt);
    if (cnt == 0) {
        diag.dispError(ERR_PITCH_VALUE, cmd.filename, line);
        return stepOver(ptr);
    }
    ptr += cnt;
    if (value < FREQUENCY_MIN || value > FREQUENCY_MAX) {
        diag.dispError(ERR_PITCH_VALUE, cmd.filename, line);
        return stepOver(ptr);
    }
    double len = 0;
    ptr = readNoteLength(an, diag, cmd, ptr, line, len);
    if (enable != 0) {
        storeTimed(cmd, com_no, line, len);
        cmd.param[0] = value;
    }
    return ptr;
}

char* setCommandBufR(Analysis& an, Diagnostics& diag, CMD& cmd, int com_no, char* ptr, int line,
                     int enable) {
    return lengthOnly(an, diag, cmd, com_no, ptr, line, enable, false);
}

char* setCommandBufK(Analysis& an, Diagnostics& diag, CMD& cmd, int com_no, char* ptr, int line,
                     int enable) {
    return lengthOnly(an, diag, cmd, com_no, ptr, line, enable, true);
}

} // namespace velmoc
