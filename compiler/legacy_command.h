// Command records of the legacy program: its command codes, the state its
// analysis keeps (octave one lower, a tempo instead of frames per count, no
// transpose) and its record builders, which read lengths without subtraction
// and report no length errors.
#pragma once

#include <cstdint>

#include "base/diagnostics.h"
#include "compiler/command.h"
#include "source/scanner.h"

namespace velmoc {

// Codes 0 to 143 are notes, as in velmoc; the command codes are the legacy
// driver's own. A note by number is stored as its note code.
enum LegacyCode : int32_t {
    CODE_TEMPO = 144,                // "t"
    CODE_OCTAVE = 145,               // "o" (no record)
    CODE_OCTAVE_UP = 146,            // ">" (no record)
    CODE_OCTAVE_DOWN = 147,          // "<" (no record)
    CODE_LENGTH = 148,               // "l"
    CODE_ENVELOPE = 149,             // "@v"
    CODE_REL_ENVELOPE = 150,         // "@vr"
    CODE_VOLUME = 151,               // "v", and "v+"/"v-" resolved to absolute volumes
    CODE_VOLUME_UP = 152,            // "v+" (stored as CODE_VOLUME)
    CODE_VOLUME_DOWN = 153,          // "v-" (stored as CODE_VOLUME)
    CODE_HARD_ENVELOPE = 154,        // "EH"
    CODE_TONE = 155,                 // "@"
    CODE_TONE_SEQUENCE = 156,        // "@@"
    CODE_SWEEP = 157,                // "s"
    CODE_SLUR = 158,                 // "&"
    CODE_LOOP_POINT = 159,           // "L"
    CODE_REPEAT_START = 160,         // "["
    CODE_REPEAT_END = 161,           // "]"
    CODE_REPEAT_ESCAPE = 162,        // "|"
    CODE_TUPLET_START = 163,         // "{"
    CODE_TUPLET_END = 164,           // "}"
    CODE_QUANTIZE = 165,             // "q"
    CODE_QUANTIZE_FRAMES = 166,      // "@q"
    CODE_TIE = 167,                  // "^"
    CODE_DETUNE = 168,               // "D"
    CODE_LFO = 169,                  // "MP"
    CODE_LFO_OFF = 170,              // "MPOF"
    CODE_PITCH_ENVELOPE = 171,       // "EP"
    CODE_PITCH_ENVELOPE_OFF = 172,   // "EPOF"
    CODE_NOTE_ENVELOPE = 173,        // "EN"
    CODE_NOTE_ENVELOPE_OFF = 174,    // "ENOF"
    CODE_NOTE_NUMBER = 175,          // "n" (stored as the note code itself)
    CODE_NOTE_FREQUENCY = 176,       // "@n"
    CODE_WAIT = 177,                 // "w"
    CODE_DATA_END_MARK = 178,        // "!" (stored as CMD_END)
    CODE_POKE = 179,                 // "y"
    CODE_RAW_DATA = 180,             // "x"
    CODE_MODE = 181,                 // "N"
    CODE_PAN = 182,                  // "P"
    CODE_PAN_LEFT = 183,             // "PL"
    CODE_PAN_RIGHT = 184,            // "PR"
    CODE_PAN_CENTER = 185,           // "PC"
    CODE_DRIVER_W = 186,             // "W"
    CODE_DRIVER_M = 187,             // "M"
    CODE_NEW_BANK = 188,             // "NB"
    CODE_FM_LFO_FS = 189,            // "FS"
    CODE_FM_LFO_OFF = 190,           // "FSOF"
    CODE_FM_LFO_FF = 191,            // "FF"
    CODE_DRIVER_REPEAT_START = 192,  // "|:"
    CODE_DRIVER_REPEAT_END = 193,    // ":|"
    CODE_DRIVER_REPEAT_ESCAPE = 194, // "\"
};

// The three notes below internal octave 0 may reach the driver as -3 to -1,
// which it plays as the codes 13 to 15.
constexpr int32_t NOTE_LOWEST = -3;
inline bool isLegacyNote(int32_t code) {
    return code >= NOTE_LOWEST && code <= CMD_NOTE_MAX;
}

// Reads a length: a simple length whose "#" frames count at `tempo`, with a
// divisor of 0 giving 0 counts; no subtraction follows it.
double readLegacyLength(Scanner& scan, double def, int32_t tempo);

// Record builders, as velmoc's but with the legacy lengths and no length
// errors. Each reads the text of its command after the command's letters,
// which start at `at` (the record takes its line, the messages name it).
// With `enable` 0 they still read their text (and "n" and "@n" report a
// missing value) but leave `cmd` alone, except readLegacyDefaultLength.
//
// "l": any length read becomes the default; a missing one keeps it.
void readLegacyDefaultLength(Analysis& an, CommandRecord& cmd, int com_no, Scanner& scan,
                             const SourcePlace& at, int enable);
// A note letter, `com_no` its semitone: accidentals and a length (a note
// held to the range is told to the observer).
void readLegacyNoteCommand(Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no,
                           Scanner& scan, const SourcePlace& at, int enable);
// "n": a note code and an optional length.
void readLegacyNoteNumberCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd,
                                 Scanner& scan, const SourcePlace& at, int enable);
// "@n": a frequency register value and an optional length.
void readLegacyFrequencyCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd,
                                int com_no, Scanner& scan, const SourcePlace& at, int enable);
// Length-only commands ("r", "w", "^", "}"): any length is stored as read.
void readLegacyLengthCommand(const Analysis& an, CommandRecord& cmd, int com_no, Scanner& scan,
                             const SourcePlace& at, int enable);

} // namespace velmoc
