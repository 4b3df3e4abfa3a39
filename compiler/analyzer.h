// The CommandRow analyzer: turns the text of one track, gathered from every track
// line and included score, into a flat list of command records. The walk
// over the lines, the command matching and the octave serve the legacy
// analyzer too.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/diagnostics.h"
#include "compiler/command.h"
#include "source/classifier.h"
#include "source/reader.h"
#include "source/scanner.h"
#include "source/strings.h"

namespace velmoc {

// How a row of a command table reads its text and what it checks; each
// program's analyzer gives the kinds its own meaning where they differ.
enum class Handling {
    NOTE_LETTER,    // the row's code is the letter's semitone
    NOTE_FREQUENCY, // a frequency register value [, length]
    NOTE_NUMBER,    // a note code [, length]
    LENGTH_ONLY,    // a length
    RELEASE,        // a length that may be 0
    DEFAULT_LENGTH, // sets the default length
    TEMPO,          // low..high sets the tempo
    TEMPO_FRAMES,   // two values that set frames per whole note
    OCTAVE,         // a number read directly; no record
    OCTAVE_UP,      // no record
    OCTAVE_DOWN,    // no record
    VOLUME,         // low..high, kept as the volume state
    VOLUME_UP,      // a step from the volume state; above high is `error`
    VOLUME_DOWN,    // a step down; below 0 is `error`
    ENVELOPE,       // 255, or low..high (fewer on the FDS track)
    HARD_ENVELOPE,  // two values, either one in its range
    TRANSPOSE,      // 255, or low..high; the transpose takes the value all the same
    QUANTIZE,       // a rate and an adjustment that must fit it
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

// A row of a command table: the command text, its code, the tracks (bit t
// for track t) that may use it, how it is read, and the range of its value
// with the error a value outside it reports. The row with an empty text ends
// the table and matches any text.
struct CommandRow {
    const char* cmd;
    int32_t num;
    uint32_t enable;
    Handling handling;
    int32_t low = 0;
    int32_t high = 0;
    ErrorNo error = ERR_COMMAND_NOT_DEFINED;
};
extern const CommandRow VELMOC_COMMANDS[];

// 255 selects the off form of the commands that take it.
constexpr int32_t VALUE_OFF = 255;
// A repeat count out of range becomes this, so that the repeat still closes.
constexpr int32_t REPEAT_COUNT_DEFAULT = 2;
// No upper limit to a value.
constexpr int32_t VALUE_ANY = INT32_MAX;

// The rows of a command table by the first byte of their texts: a command is
// tried only against the rows it can start with, still in table order, instead
// of every row of the table.
struct RowIndex {
    static constexpr size_t ROWS_MAX = 255;
    uint8_t first[256] = {};     // the first row whose text starts with the byte, else `end`
    uint8_t next[ROWS_MAX] = {}; // the next row whose text starts with the same byte, else `end`
    uint8_t size[ROWS_MAX] = {}; // the length of each row's text
    uint8_t end = 0;             // the row with the empty text, which ends the table
};

// Built at compile time from a program's rows, whose first empty text ends them.
template <size_t N> constexpr RowIndex indexRows(const CommandRow (&rows)[N]) {
    static_assert(N <= RowIndex::ROWS_MAX, "a row number must fit in a byte");
    RowIndex ix;
    size_t end = 0;
    while (end < N - 1 && rows[end].cmd[0] != '\0') {
        ++end;
    }
    ix.end = static_cast<uint8_t>(end);
    for (uint8_t& f : ix.first) {
        f = ix.end;
    }
    // From the last row back, so that every chain runs in table order.
    for (size_t i = end; i-- > 0;) {
        const auto byte = static_cast<unsigned char>(rows[i].cmd[0]);
        ix.next[i] = ix.first[byte];
        ix.first[byte] = static_cast<uint8_t>(i);
        size_t n = 0;
        while (rows[i].cmd[n] != '\0') {
            ++n;
        }
        ix.size[i] = static_cast<uint8_t>(n);
    }
    return ix;
}

struct CommandScan;

// A program's command table as the walk over a track's text reads it: rows
// matched in order, the first whose text starts the score text; the last row
// has an empty text, ends the table and matches any text. `skip` passes what
// stands before a command, and a track line's letters name tracks 0 to
// `track_count` - 1. `readCommand` reads the rest of a matched command, the
// program's own way, and `enterTable`, when set, is called at the start of
// the score and of every table it includes.
struct CommandTable {
    const CommandRow* rows;
    int track_count;
    void (Scanner::*skip)();
    const RowIndex* index; // of `rows`
    void (*readCommand)(CommandScan& s);
    void (*enterTable)(Analysis& an);
};

// What one command of a track line works on: its record, the row that
// matched it, the scanner of its line (after the command's letters), where
// the command starts, the track, whether the track may use it, and the
// state of the track's analysis.
struct CommandScan {
    CommandRecord& rec;
    const CommandRow& row;
    Scanner& scan;
    const SourcePlace& at;
    int trk;
    int enable;
    Analysis& an;
    const Song& song;
    Diagnostics& diag;

    void error(ErrorNo no) const { diag.reportError(no, at); }
    // A refused command leaves no record.
    void drop(ErrorNo no) const {
        error(no);
        rec.cmd = 0;
        rec.line = 0;
    }
    // The first `n` values of the command into the record, as a record of
    // `code`.
    void values(int n, int32_t code) const { readParameters(n, rec, code, scan, at, enable); }
};

inline bool inRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// RANGE, OFF_OR_RANGE and PAIR_IN_RANGE: values refused with the row's error.
void readCheckedValues(CommandScan& s, const CommandRow& row);
// A count out of range is reported and replaced, so the repeat still closes.
void readRepeatCount(CommandScan& s, const CommandRow& row);
// "@v" and "@vr": an envelope number up to `top` hands the volume to the
// envelope, 255 leaves a volume of 0.
void readEnvelope(CommandScan& s, const CommandRow& row, int32_t top);
// "EH": a mode and a value, accepted when either one is in its range.
void readHardEnvelope(CommandScan& s, const CommandRow& row);

// "o": the octave written at the cursor less `lowest`, the written octave of
// internal octave 0, into `octave`; nothing changes when no number is
// written.
void readOctave(Scanner& scan, int32_t& octave, int32_t lowest);
// ">" (`step` 1) and "<" (-1) on a track that may use them (`enable`), turned
// round by the score's "#OCTAVE-REV".
void stepOctave(int32_t& octave, const Song& song, int enable, int32_t step);

// The kinds both programs read alike: octaves (`lowest` the written octave of
// internal octave 0), plain and checked values, repeat counts and the end
// mark. Any other kind reads nothing.
void readPlainCommand(CommandScan& s, const CommandRow& row, int32_t lowest);

// The tracks of every line of a score and of every table it includes, found
// in one pass: bit t for track t, INCLUDED for an "#INCLUDE" line with a
// table, and where a track line's text starts. A track's walk reads these
// eight bytes a line and the texts, not the line records, which need not be
// kept once this is made.
struct TrackLines {
    struct Line {
        uint32_t tracks;
        uint32_t offset; // of a track line's text in its table's text
    };
    struct Table {
        const char* filename;
        char* text;
        std::vector<Line> lines; // [i] for line i
    };
    // The score's table first, then each included table in the order its
    // "#INCLUDE" line is read (which is the order a walk meets them in).
    std::vector<Table> tables;
    static constexpr uint32_t INCLUDED = 1u << 31;
    static constexpr int64_t OFFSET_END = int64_t{1} << 32;
};
TrackLines indexTrackLines(const LineRecord* line_table);

// The walk both programs share: appends the records of track `trk` found in
// its track lines to `list`, each command read by `table`, reading and
// changing the track's analysis state `an`; the score's "#OCTAVE-REV" turns
// ">" and "<" round. Returns false when the list reached its size limit:
// "Track data too long" was reported and reading the track stopped.
bool analyzeTrackLines(const CommandTable& table, int trk, RecordList& list,
                       const TrackLines& lines, Analysis& an, const Song& song, Diagnostics& diag);

// velmoc's commands: every score table starts without transpose.
extern const CommandTable VELMOC_COMMAND_TABLE;

} // namespace velmoc
