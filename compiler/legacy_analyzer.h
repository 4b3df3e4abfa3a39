// The MML analyzer of the legacy program: its command table and how each row
// reads its values; the shared walk turns one track's text, from every track
// line and included score, into a flat list of command records.
#pragma once

#include <cstdint>

#include "compiler/command.h"
#include "compiler/legacy_command.h"
#include "source/classifier.h"
#include "source/diagnostics.h"
#include "source/reader.h"

namespace velmoc::legacy {

// How a row of the command table reads its text and what it checks.
enum class Handling {
    NOTE_LETTER,    // the row's code is the letter's semitone
    NOTE_FREQUENCY, // a frequency register value [, length]
    NOTE_NUMBER,    // a note code [, length]
    LENGTH_ONLY,    // a length, stored as read
    DEFAULT_LENGTH, // sets the default length
    TEMPO,          // low..high sets the tempo; the record stays after its error
    OCTAVE,         // a number read directly; no record
    OCTAVE_UP,      // no record
    OCTAVE_DOWN,    // no record
    VOLUME,         // low..high (63 on track P), kept as the volume state
    VOLUME_UP,      // a step from the volume state; above high (63 on P) is `error`
    VOLUME_DOWN,    // a step down; below 0 is `error`
    ENVELOPE,       // 255, or low..high (63 on track P)
    HARD_ENVELOPE,  // two values, either one in its range
    NO_VALUE,       //
    ONE_VALUE,      // no check
    TWO_VALUES,     // no check
    RANGE,          // one value low..high
    OFF_OR_RANGE,   // one value: 255, or low..high
    PAIR_IN_RANGE,  // two values, each low..high
    REPEAT_COUNT,   // outside low..high is reported and replaced; the record stays
    DATA_END,       // stores the end code
    TABLE_END,      // no row matched
};

// A row of the command table: the command text, its code, the tracks (bit t
// for track t of "ABCDEFPQRSTUVW") that may use it, how it is read, and the
// range of its value with the error that a value outside it reports.
struct CommandRow {
    const char* text;
    int32_t code;
    uint32_t enable;
    Handling handling;
    int32_t low = 0;
    int32_t high = 0;
    int error = ERR_COMMAND_NOT_DEFINED;
};
// Matched in order: the first row whose text starts the score text. The last
// row has an empty text and ends the table.
extern const CommandRow mml[];

// Appends the records of track `trk` (0 to 13) found in `lptr` and the
// tables it includes to `list`, reading and changing the track's analysis
// state; the score's "#OCTAVE-REV" turns ">" and "<" round. Returns false
// when the list reached its size limit: "Track data too long" was reported
// and reading the track stopped.
bool analyzeData(int trk, CmdList& list, LINE* lptr, Analysis& an, const Song& song,
                 Diagnostics& diag);

} // namespace velmoc::legacy
