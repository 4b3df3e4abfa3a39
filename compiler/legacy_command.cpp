#include "compiler/legacy_command.h"

#include <algorithm>

namespace velmoc {

namespace {

// "#" frames at the tempo in force, the product wrapping as 32-bit integers.
double framesAtTempo(int32_t frames, double tempo) {
    return wrapMul(frames, static_cast<int32_t>(tempo)) / TEMPO_FACTOR;
}

// Reads the optional ", length" after the value of "n" and "@n", passing
// blanks only, as the legacy walk over a line does.
double readLegacyNoteLength(const Analysis& an, Scanner& scan) {
    scan.skipBlanks();
    if (!scan.skip(',')) {
        return an.length;
    }
    scan.skipBlanks();
    return readLegacyLength(scan, an.length, an.tempo);
}

// Reads the value of "n" or "@n" and its optional length. Without a value
// the error is reported, the scanner steps one byte on (never past the
// line's end) and the result is false.
bool readValueAndLength(const Analysis& an, Diagnostics& diag, Scanner& scan, const SourcePlace& at,
                        int32_t& value, double& len) {
    const Number number = scan.readNumber();
    if (number.used == 0) {
        diag.reportError(ERR_PITCH_VALUE, at);
        scan.advance();
        return false;
    }
    value = number.value;
    len = readLegacyNoteLength(an, scan);
    return true;
}

} // namespace

double readLegacyLength(Scanner& scan, double def, int32_t tempo) {
    bool zero = false;
    const double len = readSimpleLength(scan, def, framesAtTempo, tempo, zero);
    return zero ? 0 : len;
}

void readLegacyDefaultLength(Analysis& an, CommandRecord& cmd, int com_no, Scanner& scan,
                             const SourcePlace& at, int enable) {
    cmd.line = at.line;
    cmd.cmd = com_no;
    // Only a missing length keeps the default; any other value becomes it.
    constexpr double NO_LENGTH = -1;
    cmd.len = readLegacyLength(scan, NO_LENGTH, an.tempo);
    if (cmd.len != NO_LENGTH && enable != 0) {
        an.length = cmd.len;
    }
}

void readLegacyNoteCommand(Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no,
                           Scanner& scan, const SourcePlace& at, int enable) {
    const int32_t code = readNoteCodeNoticed(scan, an.octave, com_no, diag, at, enable);
    const double len = readLegacyLength(scan, an.length, an.tempo);
    if (enable != 0) {
        storeTimed(cmd, code, at.line, len);
    }
}

void readLegacyNoteNumberCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd,
                                 Scanner& scan, const SourcePlace& at, int enable) {
    int32_t number = 0;
    double len = 0;
    if (readValueAndLength(an, diag, scan, at, number, len) && enable != 0) {
        storeTimed(cmd, std::clamp<int32_t>(number, 0, CMD_NOTE_MAX), at.line, len);
    }
}

void readLegacyFrequencyCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd,
                                int com_no, Scanner& scan, const SourcePlace& at, int enable) {
    int32_t value = 0;
    double len = 0;
    if (readValueAndLength(an, diag, scan, at, value, len) && enable != 0) {
        storeTimed(cmd, com_no, at.line, len);
        cmd.param[0] = value;
    }
}

void readLegacyLengthCommand(const Analysis& an, CommandRecord& cmd, int com_no, Scanner& scan,
                             const SourcePlace& at, int enable) {
    const double len = readLegacyLength(scan, an.length, an.tempo);
    if (enable != 0) {
        storeTimed(cmd, com_no, at.line, len);
    }
}

} // namespace velmoc
