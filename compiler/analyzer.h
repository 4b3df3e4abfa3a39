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
template <typename Row, size_t N>
constexpr RowIndex indexRows(const Row (&rows)[N], const char* const Row::*text) {
    static_assert(N <= RowIndex::ROWS_MAX, "a row number must fit in a byte");
    RowIndex ix;
    size_t end = 0;
    while (end < N - 1 && (rows[end].*text)[0] != '\0') {
        ++end;
    }
    ix.end = static_cast<uint8_t>(end);
    for (uint8_t& f : ix.first) {
        f = ix.end;
    }
    // From the last row back, so that every chain runs in table order.
    for (size_t i = end; i-- > 0;) {
        const auto byte = static_cast<unsigned char>((rows[i].*text)[0]);
        ix.next[i] = ix.first[byte];
        ix.first[byte] = static_cast<uint8_t>(i);
        size_t n = 0;
        while ((rows[i].*text)[n] != '\0') {
            ++n;
        }
        ix.size[i] = static_cast<uint8_t>(n);
    }
    return ix;
}

// A program's command table as the walk over a track's text reads it: rows
// matched in order, the first whose text starts the score text; the last row
// has an empty text, ends the table and matches any text. `skip` passes what
// stands before a command, and a track line's letters name tracks 0 to
// `track_count` - 1.
template <typename Row> struct CommandTable {
    const Row* rows;
    const char* const Row::*text;
    const uint32_t Row::*tracks; // bit t for track t: the tracks that may use the row
    int track_count;
    void (Scanner::*skip)();
    const RowIndex* index; // of `rows`
};

// What one command of a track line works on: its record, the scanner of its
// line (after the command's letters), where the command starts, the track,
// whether the track may use it, and the state of the track's analysis
// (`State`, the program's own).
template <typename State> struct CommandScan {
    CommandRecord& rec;
    Scanner& scan;
    const SourcePlace& at;
    int trk;
    int enable;
    State& an;
    const Song& song;
    Diagnostics& diag;

    void error(ErrorNo no) const { diag.reportError(no, at); }
    // A refused command leaves no record.
    void drop(ErrorNo no) const {
        error(no);
        rec.cmd = 0;
        rec.line = 0;
    }
};

inline bool inRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// The first `n` values of the command into the scan's record, as a record of
// `code`.
template <typename State> void readValues(CommandScan<State>& s, int n, int32_t code) {
    readParameters(n, s.rec, code, s.scan, s.at, s.enable);
}

// RANGE, OFF_OR_RANGE and PAIR_IN_RANGE: values refused with the row's error.
template <typename State> void readCheckedValues(CommandScan<State>& s, const CommandRow& row) {
    const bool pair = row.handling == Handling::PAIR_IN_RANGE;
    readValues(s, pair ? 2 : 1, row.num);
    if (s.enable == 0) {
        return;
    }
    const int32_t a = s.rec.param[0];
    bool ok = inRange(a, row.low, row.high);
    if (row.handling == Handling::OFF_OR_RANGE) {
        ok = ok || a == VALUE_OFF;
    } else if (pair) {
        ok = ok && inRange(s.rec.param[1], row.low, row.high);
    }
    if (!ok) {
        s.drop(row.error);
    }
}

// A count out of range is reported and replaced, so the repeat still closes.
template <typename State> void readRepeatCount(CommandScan<State>& s, const CommandRow& row) {
    readValues(s, 1, row.num);
    if (s.enable != 0 && !inRange(s.rec.param[0], row.low, row.high)) {
        s.error(row.error);
        s.rec.param[0] = REPEAT_COUNT_DEFAULT;
    }
}

// "@v" and "@vr": an envelope number up to `top` hands the volume to the
// envelope, 255 leaves a volume of 0.
template <typename State>
void readEnvelope(CommandScan<State>& s, const CommandRow& row, int32_t top) {
    readValues(s, 1, row.num);
    if (s.enable == 0) {
        return;
    }
    const int32_t v = s.rec.param[0];
    if (v == VALUE_OFF) {
        s.an.volume_state = 0;
    } else if (inRange(v, row.low, top)) {
        s.an.volume_state = VOLUME_ENVELOPE;
    } else {
        s.drop(row.error);
    }
}

// "EH": a mode and a value, accepted when either one is in its range.
template <typename State> void readHardEnvelope(CommandScan<State>& s, const CommandRow& row) {
    constexpr int32_t MODE_MAX = 1;
    constexpr int32_t VALUE_MAX = 63;
    readValues(s, 2, row.num);
    if (s.enable == 0) {
        return;
    }
    if (inRange(s.rec.param[0], 0, MODE_MAX) || inRange(s.rec.param[1], 0, VALUE_MAX)) {
        s.an.volume_state = VOLUME_ENVELOPE;
    } else {
        s.drop(row.error);
    }
}

// "o": the octave written at the cursor less `lowest`, the written octave of
// internal octave 0, into `octave`; nothing changes when no number is
// written. Returns whether one was.
bool readOctave(Scanner& scan, int32_t& octave, int32_t lowest);
// ">" (`step` 1) and "<" (-1) on a track that may use them (`enable`), turned
// round by the score's "#OCTAVE-REV".
void stepOctave(int32_t& octave, const Song& song, int enable, int32_t step);

// The kinds both programs read alike: octaves (`lowest` the written octave of
// internal octave 0), plain and checked values, repeat counts and the end
// mark. Any other kind reads nothing.
template <typename State>
void readPlainCommand(CommandScan<State>& s, const CommandRow& row, int32_t lowest) {
    switch (row.handling) {
    case Handling::OCTAVE:
        readOctave(s.scan, s.an.octave, lowest);
        return;
    case Handling::OCTAVE_UP:
    case Handling::OCTAVE_DOWN:
        stepOctave(s.an.octave, s.song, s.enable, row.handling == Handling::OCTAVE_UP ? 1 : -1);
        return;
    case Handling::NO_VALUE:
        return readValues(s, 0, row.num);
    case Handling::ONE_VALUE:
        return readValues(s, 1, row.num);
    case Handling::TWO_VALUES:
        return readValues(s, 2, row.num);
    case Handling::RANGE:
    case Handling::OFF_OR_RANGE:
    case Handling::PAIR_IN_RANGE:
        return readCheckedValues(s, row);
    case Handling::REPEAT_COUNT:
        return readRepeatCount(s, row);
    case Handling::DATA_END:
        return readValues(s, 0, CMD_END);
    default:
        return;
    }
}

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
// its track lines to `list`. `enter()` is called at the start of the score
// and of every table it includes; `read(row, rec, scan, at, enable)` reads
// the values of the command of `row` that starts at `at`, with the scanner
// after its letters, into `rec` (left with line 0 when it makes no record).
// Returns false when the list reached its size limit: "Track data too long"
// was reported and reading the track stopped.
template <typename Row, typename Enter, typename Read>
bool walkTrackLines(int trk, RecordList& list, const TrackLines& lines,
                    const CommandTable<Row>& table, Enter enter, Read read, Diagnostics& diag);

// Appends the records of track `trk` found in its track lines to `list`, reading and changing the
// track's analysis state; the score's "#OCTAVE-REV" turns ">" and "<" round. Returns false when the
// list reached its size limit: "Track data too long" was reported and reading the track stopped.
bool analyzeData(int trk, RecordList& list, const TrackLines& lines, Analysis& an, const Song& song,
                 Diagnostics& diag);

namespace detail {

// The row of the command at the cursor, whose text the scanner passes (the
// table's end, matching nothing, passes nothing). Every row tried starts with
// the byte at the cursor, so the comparison starts after it.
template <typename Row> const Row& matchRow(const CommandTable<Row>& table, Scanner& scan) {
    const RowIndex& ix = *table.index;
    unsigned i = ix.first[static_cast<unsigned char>(scan.peek())];
    while (i != ix.end) {
        const char* text = table.rows[i].*table.text;
        size_t n = 1;
        while (n < ix.size[i] && scan.peek(n) == text[n]) {
            ++n;
        }
        if (n == ix.size[i]) {
            break;
        }
        i = ix.next[i];
    }
    if (i != ix.end) {
        scan.advance(ix.size[i]);
    }
    return table.rows[i];
}

// Scans one track line; false once the list is full.
template <typename Row, typename Read>
bool scanTrackLine(int trk, RecordList& list, Scanner& scan, const CommandTable<Row>& table,
                   Read& read, Diagnostics& diag) {
    while (!scan.atEnd()) {
        (scan.*table.skip)();
        if (scan.atEnd()) {
            break;
        }
        const SourcePlace at = scan.place();
        const Row& row = matchRow(table, scan);
        if (*(row.*table.text) == '\0') {
            diag.reportError(ERR_COMMAND_NOT_DEFINED, at);
            scan.advance();
            continue;
        }
        CommandRecord rec;
        rec.param[0] = 0;
        rec.filename = at.file;
        const int enable = ((row.*table.tracks >> trk) & 1u) != 0 ? 1 : 0;
        read(row, rec, scan, at, enable);
        if (enable == 0) {
            diag.reportWarning(WARN_UNUSE_COMMAND, at);
        }
        if (rec.line == 0) {
            continue;
        }
        if (list.size() >= CMD_LIST_MAX) {
            diag.reportError(ERR_TRACK_DATA_TOO_LONG, at);
            return false;
        }
        appendRecord(list, rec);
    }
    return true;
}

} // namespace detail

namespace detail {

// Walks table `t` of `lines` for track `trk`; `next` is the index of the next
// included table to be met. False once the list is full.
template <typename Row, typename Enter, typename Read>
bool walkTable(int trk, RecordList& list, const TrackLines& lines, size_t t, size_t& next,
               const CommandTable<Row>& table, Enter& enter, Read& read, Diagnostics& diag) {
    const TrackLines::Table& own = lines.tables[t];
    const uint32_t bit = 1u << trk;
    for (size_t at = 1; at < own.lines.size(); ++at) {
        const TrackLines::Line& l = own.lines[at];
        if ((l.tracks & (bit | TrackLines::INCLUDED)) == 0) {
            continue;
        }
        if (l.tracks == TrackLines::INCLUDED) {
            enter();
            const size_t inner = next++;
            if (!walkTable(trk, list, lines, inner, next, table, enter, read, diag)) {
                return false;
            }
            continue;
        }
        char* text = own.text + l.offset;
        Scanner scan(text, {own.filename, static_cast<int>(at), columnIn(own.text, text)});
        if (!scanTrackLine(trk, list, scan, table, read, diag)) {
            return false;
        }
    }
    return true;
}

} // namespace detail

template <typename Row, typename Enter, typename Read>
bool walkTrackLines(int trk, RecordList& list, const TrackLines& lines,
                    const CommandTable<Row>& table, Enter enter, Read read, Diagnostics& diag) {
    enter();
    if (trk < 0 || trk >= table.track_count || lines.tables.empty()) {
        return true;
    }
    size_t next = 1;
    return detail::walkTable(trk, list, lines, 0, next, table, enter, read, diag);
}

} // namespace velmoc
