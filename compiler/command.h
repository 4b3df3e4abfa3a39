// Command records: what the analyzer, the expansion and the generator pass
// along for one track, with the codes they carry and the lengths they time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/diagnostics.h"
#include "source/scanner.h"
#include "source/strings.h"

namespace velmoc {

// Codes 0 to 143 are notes (octave * 16 + semitone); the rest are commands.
enum CommandCode : int32_t {
    CMD_NOTE_MAX = 143,
    CMD_TEMPO = 144,                // "t"
    CMD_OCTAVE = 145,               // "o" (no record)
    CMD_OCTAVE_UP = 146,            // ">" (no record)
    CMD_OCTAVE_DOWN = 147,          // "<" (no record)
    CMD_LENGTH = 148,               // "l"
    CMD_ENVELOPE = 149,             // "@v"
    CMD_REL_ENVELOPE = 150,         // "@vr"
    CMD_VOLUME = 151,               // "v", and "v+"/"v-" resolved to absolute volumes
    CMD_VOLUME_UP = 152,            // "v+" (stored as CMD_VOLUME)
    CMD_VOLUME_DOWN = 153,          // "v-" (stored as CMD_VOLUME)
    CMD_HARD_ENVELOPE = 154,        // "EH"
    CMD_TONE = 155,                 // "@"
    CMD_TONE_SEQUENCE = 156,        // "@@"
    CMD_REL_TONE = 157,             // "@@r"
    CMD_SWEEP = 158,                // "s"
    CMD_SLUR = 159,                 // "&"
    CMD_LOOP_POINT = 160,           // "L"
    CMD_REPEAT_START = 161,         // "["
    CMD_REPEAT_END = 162,           // "]"
    CMD_REPEAT_ESCAPE = 163,        // "|"
    CMD_TUPLET_START = 164,         // "{"
    CMD_TUPLET_END = 165,           // "}"
    CMD_QUANTIZE = 166,             // "q"
    CMD_QUANTIZE_FRAMES = 167,      // "@q"
    CMD_TIE = 168,                  // "^"
    CMD_DETUNE = 169,               // "D"
    CMD_LFO = 170,                  // "MP"
    CMD_LFO_OFF = 171,              // "MPOF"
    CMD_PITCH_ENVELOPE = 172,       // "EP"
    CMD_PITCH_ENVELOPE_OFF = 173,   // "EPOF"
    CMD_NOTE_ENVELOPE = 174,        // "EN"
    CMD_NOTE_ENVELOPE_OFF = 175,    // "ENOF"
    CMD_NOTE_NUMBER = 176,          // "n" (stored as the note code itself)
    CMD_NOTE_FREQUENCY = 177,       // "@n"
    CMD_WAIT = 178,                 // "w"
    CMD_DATA_END_MARK = 179,        // "!" (stored as CMD_END)
    CMD_POKE = 180,                 // "y"
    CMD_RAW_DATA = 181,             // "x"
    CMD_NEW_BANK = 182,             // "NB"
    CMD_DRIVER_REPEAT_START = 183,  // "|:"
    CMD_DRIVER_REPEAT_END = 184,    // ":|"
    CMD_DRIVER_REPEAT_ESCAPE = 185, // "\"
    CMD_TEMPO_FRAMES = 186,         // "@t"
    CMD_TRANSPOSE = 187,            // "K"
    CMD_HARD_EFFECT = 188,          // "MH"
    CMD_HARD_EFFECT_OFF = 189,      // "MHOF"
    CMD_MODE = 190,                 // "N"
    CMD_PAN = 191,                  // "P"
    CMD_PAN_LEFT = 192,             // "PL"
    CMD_PAN_RIGHT = 193,            // "PR"
    CMD_PAN_CENTER = 194,           // "PC"
    CMD_DRIVER_W = 195,             // "W"
    CMD_DRIVER_M = 196,             // "M"
    CMD_FM_LFO_FS = 197,            // "FS"
    CMD_FM_LFO_OFF = 198,           // "FSOF"
    CMD_FM_LFO_FF = 199,            // "FF"
    CMD_RELEASE = 203,              // "k"
    CMD_SELF_DELAY_OFF = 204,       // "SDOF"
    CMD_SELF_DELAY = 205,           // "SD"
    CMD_SELF_DELAY_CLEAR = 206,     // "SDQR"
    CMD_REST = 252,                 // "r"
    CMD_IGNORE = 254,               // a disabled record that stays in the list
    CMD_END = 255,                  // end of data
};

inline bool isNote(int32_t code) {
    return code >= 0 && code <= CMD_NOTE_MAX;
}

// No command of either program takes more than two values.
constexpr int CMD_PARAM_COUNT = 2;

// One command of a track. `line` 0 marks an empty slot (and the end record
// appended after a track's last command).
// The record is kept small (32 bytes, the wide members first so that it has
// no padding): a track's list may hold a million of them, and every phase
// of a track reads them all.
struct CommandRecord {
    const char* filename = nullptr; // borrowed from the line record
    // The timing reads a record's length in counts and then writes its
    // positions in its place: nothing after the timing needs the length, and
    // nothing before it the positions.
    union {
        double len = 0; // length in counts (1/192 of a whole note) of timed commands
        struct {
            int32_t frm; // position in frames
            int32_t lfrm;
        };
    };
    int32_t line = 0;
    int32_t cmd = 0;
    int32_t param[CMD_PARAM_COUNT] = {PARAM_OMITTED, PARAM_OMITTED};
};
static_assert(sizeof(void*) != 8 || sizeof(CommandRecord) == 32, "a record is four words");

// A track's list of records. Lists grow as needed, up to CMD_LIST_MAX records
// besides the end record; the record that would pass that reports "Track
// data too long" and the list ends there.
using RecordList = std::vector<CommandRecord>;
constexpr size_t CMD_LIST_MAX = 1048576;

// Room in `list` for `size` records, grown as appending grows it.
void reserveRecords(RecordList& list, size_t size);
// Appends `rec` (not one of the list's own records) to a list without room
// for it, growing the list so that a full list and its end record fit
// without doubling past the limit.
void growAndAppend(RecordList& list, const CommandRecord& rec);
// Appends `rec`.
[[gnu::always_inline]] inline void appendRecord(RecordList& list, const CommandRecord& rec) {
    if (list.size() < list.capacity()) {
        list.push_back(rec);
        return;
    }
    growAndAppend(list, rec);
}

// Counts in a whole note; a length number n stands for WHOLE_NOTE / n counts.
constexpr double WHOLE_NOTE = 192.0;

// At tempo t a count lasts TEMPO_FACTOR / t frames (60 s * 60 frames / 48
// counts a beat).
constexpr double TEMPO_FACTOR = 75.0;
// Frames per count at tempo 120, where every track starts.
constexpr double TBASE_TEMPO_120 = TEMPO_FACTOR / 120;
// The default length of a track before any "l": a quarter note.
constexpr double DEFAULT_LENGTH = 48.0;

// Volume state: VOLUME_NONE before any volume, 0 to 31 the last absolute
// volume, VOLUME_ENVELOPE while an envelope drives the volume. Relative
// volumes need an absolute one.
constexpr int32_t VOLUME_NONE = -1;
constexpr int32_t VOLUME_ENVELOPE = 0x8000;

// Every track starts at tempo 120.
constexpr int32_t TEMPO_START = 120;

// What the analysis of one track reads and changes while its text is read.
// The octave comes from the track before and goes on to the next. velmoc
// keeps the frames per count of its tempo, the legacy program the tempo
// itself, and only velmoc transposes.
struct Analysis {
    int32_t octave = 0;             // the written octave less the program's lowest one
    double length = DEFAULT_LENGTH; // default length in counts
    int32_t transpose = 0;          // semitones added to every note letter
    double tbase = TBASE_TEMPO_120; // frames per count at this point of the track
    int32_t tempo = TEMPO_START;    // of the last "t"
    int32_t volume_state = VOLUME_NONE;
};

// Makes `cmd` a record of `code` on `line` lasting `len` counts.
inline void storeTimed(CommandRecord& cmd, int32_t code, int line, double len) {
    cmd.line = line;
    cmd.cmd = code;
    cmd.len = len;
}

// Counts of a "#" length of `frames` frames at `rate`, the tempo measure in
// force where the length is written.
using FramesToCounts = double (*)(int32_t frames, double rate);

// The simple length reader both programs share: a divisor of the whole note
// with dots, "#" frames (converted by `frames` at `rate`) or "%" counts; `def`
// stands in when no number is written. A missing number after "#" or "%"
// gives -1. `zero` tells that the divisor was 0, which leaves the length -1
// (the dots after it are still read).
double readSimpleLength(Scanner& scan, double def, FramesToCounts frames, double rate, bool& zero);

// Reads the accidentals after a note letter `semitone` semitones above c
// (transpose included) and gives the note's code in internal octave
// `octave`, held to the note range.
int32_t readNoteCode(Scanner& scan, int32_t octave, int32_t semitone);
// The same code before it is held to the note range.
int32_t readWrittenNoteCode(Scanner& scan, int32_t octave, int32_t semitone);
// A written note code held to the range the driver plays.
int32_t clampNote(int32_t code);
// As readNoteCode; a note held to another code than written is told to the
// observer as NOTE_CLAMPED (the three written just below the range, which
// the driver plays as the codes 13 to 15, are no clamping). With `enable` 0
// nothing is told.
int32_t readNoteCodeNoticed(Scanner& scan, int32_t octave, int32_t semitone, Diagnostics& diag,
                            const SourcePlace& at, int enable);

// Length readers. A length is a divisor of the whole note with dots, "#"
// frames (at `tbase` frames per count) or "%" counts; `def` stands in when no
// number is written. A missing number after "#" or "%" gives -1.
double readLengthWithoutSubtraction(Scanner& scan, double def, double tbase);
// A length optionally followed by "-" and a second length that is subtracted.
// A divisor of 0 on either side makes the whole length -1.
double readLength(Scanner& scan, double def, double tbase);

// Record builders. Each reads the text of its command after the command's
// letters, which start at `at` (the record takes its line, the messages name
// it); with `enable` 0 it still reads and reports length and pitch errors but
// leaves `cmd` alone (except readDefaultLengthCommand).
//
// Up to `n` plain values (two at most), blanks and a comma between them.
void readParameters(int n, CommandRecord& cmd, int com_no, Scanner& scan, const SourcePlace& at,
                    int enable);
// "l": the default length.
void readDefaultLengthCommand(Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no,
                              Scanner& scan, const SourcePlace& at, int enable);
// A note letter, `com_no` its semitone: accidentals and a length.
void readNoteCommand(Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no, Scanner& scan,
                     const SourcePlace& at, int enable);
// "n": a note code and an optional length.
void readNoteNumberCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd, Scanner& scan,
                           const SourcePlace& at, int enable);
// "@n": a frequency register value and an optional length.
void readFrequencyCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no,
                          Scanner& scan, const SourcePlace& at, int enable);
// "r", "w", "^" and "}": a length that must not be 0.
void readLengthCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no,
                       Scanner& scan, const SourcePlace& at, int enable);
// "k": a length that may be 0.
void readReleaseCommand(const Analysis& an, Diagnostics& diag, CommandRecord& cmd, int com_no,
                        Scanner& scan, const SourcePlace& at, int enable);

} // namespace velmoc
