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
    cmd.cnt = 0;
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
    cmd.cnt = 0;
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

char* setCommandBufN(const Analysis& an, CMD& cmd, int com_no, char* ptr, int line, int enable) {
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
    int cnt = 0;
    const int32_t number = Asc2Int(ptr, &cnt);
    if (cnt == 0) {
        diag.dispError(ERR_PITCH_VALUE, cmd.filename, line);
        return stepOver(ptr);
    }
    double len = 0;
    ptr = readNoteLength(an, ptr + cnt, len);
    if (enable != 0) {
        storeTimed(cmd, std::clamp<int32_t>(number, 0, CMD_NOTE_MAX), line, len);
    }
    return ptr;
}

char* setCommandBufN1(const Analysis& an, Diagnostics& diag, CMD& cmd, int com_no, char* ptr,
                      int line, int enable) {
    int cnt = 0;
    const int32_t value = Asc2Int(ptr, &cnt);
    if (cnt == 0) {
        diag.dispError(ERR_PITCH_VALUE, cmd.filename, line);
        return stepOver(ptr);
    }
    double len = 0;
    ptr = readNoteLength(an, ptr + cnt, len);
    if (enable != 0) {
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
