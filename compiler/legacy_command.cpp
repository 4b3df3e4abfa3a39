#include "compiler/legacy_command.h"

#include <algorithm>

namespace velmoc::legacy {

namespace {

// One byte further after a bad value, but never past the end of the line.
char* stepOver(char* ptr) {
    return *ptr != '\0' ? ptr + 1 : ptr;
}

// "#" frames at the tempo in force, the product wrapping as 32-bit integers.
double framesAtTempo(int32_t frames, double tempo) {
    return wrapMul(frames, static_cast<int32_t>(tempo)) / TEMPO_FACTOR;
}

void storeTimed(CMD& cmd, int32_t code, int line, double len) {
    cmd.line = line;
    cmd.cmd = code;
    cmd.len = len;
}

// Reads the optional ", length" after the value of "n" and "@n".
char* readNoteLength(const Analysis& an, char* ptr, double& len) {
    ptr = skipSpaceOld(ptr);
    len = an.length;
    if (*ptr == ',') {
        ptr = getLength(skipSpaceOld(ptr + 1), len, an.length, an.tempo);
    }
    return ptr;
}

// Reads the value of "n" or "@n" and its optional length, moving `ptr` past
// them. Without a value the error is reported, `ptr` moves one byte on and
// the result is false.
bool readValueAndLength(const Analysis& an, Diagnostics& diag, const CMD& cmd, char*& ptr, int line,
                        int32_t& value, double& len) {
    int cnt = 0;
    value = Asc2Int(ptr, &cnt);
    if (cnt == 0) {
        diag.dispError(ERR_PITCH_VALUE, cmd.filename, line);
        ptr = stepOver(ptr);
        return false;
    }
    ptr = readNoteLength(an, ptr + cnt, len);
    return true;
}

} // namespace

char* getLength(char* ptr, double& len, double def, int32_t tempo) {
    bool zero = false;
    ptr = readSimpleLength(ptr, len, def, framesAtTempo, tempo, zero);
    if (zero) {
        len = 0;
    }
    return ptr;
}

char* setCommandBufL(Analysis& an, CMD& cmd, int com_no, char* ptr, int line, int enable) {
    cmd.line = line;
    cmd.cmd = com_no;
    // Only a missing length keeps the default; any other value becomes it.
    constexpr double NO_LENGTH = -1;
    ptr = getLength(ptr, cmd.len, NO_LENGTH, an.tempo);
    if (cmd.len != NO_LENGTH && enable != 0) {
        an.length = cmd.len;
    }
    return ptr;
}

char* setCommandBufN(Analysis& an, CMD& cmd, int com_no, char* ptr, int line, int enable) {
    int32_t code = 0;
    ptr = readNoteCode(ptr, an.octave, com_no, code);
    double len = 0;
    ptr = getLength(ptr, len, an.length, an.tempo);
    if (enable != 0) {
        storeTimed(cmd, code, line, len);
    }
    return ptr;
}

char* setCommandBufN0(const Analysis& an, Diagnostics& diag, CMD& cmd, char* ptr, int line,
                      int enable) {
    int32_t number = 0;
    double len = 0;
    if (readValueAndLength(an, diag, cmd, ptr, line, number, len) && enable != 0) {
        storeTimed(cmd, std::clamp<int32_t>(number, 0, CMD_NOTE_MAX), line, len);
    }
    return ptr;
}

char* setCommandBufN1(const Analysis& an, Diagnostics& diag, CMD& cmd, int com_no, char* ptr,
                      int line, int enable) {
    int32_t value = 0;
    double len = 0;
    if (readValueAndLength(an, diag, cmd, ptr, line, value, len) && enable != 0) {
        storeTimed(cmd, com_no, line, len);
        cmd.param[0] = value;
    }
    return ptr;
}

char* setCommandBufR(const Analysis& an, CMD& cmd, int com_no, char* ptr, int line, int enable) {
    double len = 0;
    ptr = getLength(ptr, len, an.length, an.tempo);
    if (enable != 0) {
        storeTimed(cmd, com_no, line, len);
    }
    return ptr;
}

} // namespace velmoc::legacy
