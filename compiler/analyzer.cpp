/*
 * Turns the text of one track into a flat list of command records, in two stages. A single pass
 * over the line records first notes which tracks each line belongs to and where its text starts,
 * with included tables numbered in the order they are met. The walk of a track then visits the
 * lines in that same order, matches each command through an index on its first byte and hands the
 * rest of the text to the table's reader. Octave, transpose, tempo and volume live in the shared
 * analysis state, so commands must be read strictly in text order.
 */
#include "compiler/analyzer.h"

#include <bit>

#include <cstdint>
#include <cstring>

namespace velmoc {

namespace {

constexpr uint32_t ALL_TRACKS = 0xffffffff;
// The walk shifts a 32-bit mask by the track number, so this cannot grow beyond 32 without a wider
// mask.
constexpr int TRACK_BITS = 32;
constexpr uint32_t ONLY_FDS = 1u << FDS_TRACK;
constexpr uint32_t ONLY_B = 0x00000002;
// Bits 3, 4 and 5, hence tracks 3 to 5 when the first track is 0.
constexpr uint32_t ONLY_DEF = 0x00000038;

// The written octave of internal octave 0.
constexpr int32_t OCTAVE_WRITTEN_LOWEST = 2;
// Bounds the written volume and also the state that relative volumes step from.
constexpr int32_t VOLUME_MAX = 31;
constexpr int32_t ENVELOPE_MAX = 127;
constexpr int32_t FDS_ENVELOPE_MAX = 63;         // the disk sound channel has fewer envelopes
constexpr int32_t DRIVER_REPEAT_COUNT_MAX = 127; // the driver holds seven bits of it

} // namespace

// Matching takes the first row whose text starts the score text, so a command
// must come after the longer ones that share its beginning.
constexpr CommandRow VELMOC_COMMANDS[] = {
    {"c", 0, ALL_TRACKS, Handling::NOTE_LETTER},
    {"d", 2, ALL_TRACKS, Handling::NOTE_LETTER},
    {"e", 4, ALL_TRACKS, Handling::NOTE_LETTER},
    {"f", 5, ALL_TRACKS, Handling::NOTE_LETTER},
    {"g", 7, ALL_TRACKS, Handling::NOTE_LETTER},
    {"a", 9, ALL_TRACKS, Handling::NOTE_LETTER},
    {"b", 11, ALL_TRACKS, Handling::NOTE_LETTER},
    {"@n", CMD_NOTE_FREQUENCY, ALL_TRACKS, Handling::NOTE_FREQUENCY},
    {"n", CMD_NOTE_NUMBER, ALL_TRACKS, Handling::NOTE_NUMBER},
    {"w", CMD_WAIT, ALL_TRACKS, Handling::LENGTH_ONLY},
    {"@t", CMD_TEMPO_FRAMES, ALL_TRACKS, Handling::TEMPO_FRAMES, 1, VALUE_ANY, ERR_TEMPO_VALUE},
    {"t", CMD_TEMPO, ALL_TRACKS, Handling::TEMPO, 1, VALUE_ANY, ERR_TEMPO_VALUE},
    {"o", CMD_OCTAVE, ALL_TRACKS, Handling::OCTAVE},
    {">", CMD_OCTAVE_UP, ALL_TRACKS, Handling::OCTAVE_UP},
    {"<", CMD_OCTAVE_DOWN, ALL_TRACKS, Handling::OCTAVE_DOWN},
    {"l", CMD_LENGTH, ALL_TRACKS, Handling::DEFAULT_LENGTH},
    {"v+", CMD_VOLUME_UP, ALL_TRACKS, Handling::VOLUME_UP, 0, VOLUME_MAX, ERR_RELATIVE_VOLUME_OVER},
    {"v-", CMD_VOLUME_DOWN, ALL_TRACKS, Handling::VOLUME_DOWN, 0, VOLUME_MAX,
     ERR_RELATIVE_VOLUME_UNDER},
    {"v", CMD_VOLUME, ALL_TRACKS, Handling::VOLUME, 0, VOLUME_MAX, ERR_VOLUME_VALUE},
    {"NB", CMD_NEW_BANK, ALL_TRACKS, Handling::ONE_VALUE},
    {"EPOF", CMD_PITCH_ENVELOPE_OFF, ALL_TRACKS, Handling::NO_VALUE},
    {"EP", CMD_PITCH_ENVELOPE, ALL_TRACKS, Handling::OFF_OR_RANGE, 0, 127,
     ERR_PITCH_ENVELOPE_NUMBER},
    {"ENOF", CMD_NOTE_ENVELOPE_OFF, ALL_TRACKS, Handling::NO_VALUE},
    {"EN", CMD_NOTE_ENVELOPE, ALL_TRACKS, Handling::OFF_OR_RANGE, 0, 127, ERR_NOTE_ENVELOPE_NUMBER},
    {"MPOF", CMD_LFO_OFF, ALL_TRACKS, Handling::NO_VALUE},
    {"MP", CMD_LFO, ALL_TRACKS, Handling::OFF_OR_RANGE, 0, 63, ERR_LFO_NUMBER},
    {"EH", CMD_HARD_ENVELOPE, ONLY_FDS, Handling::HARD_ENVELOPE, 0, 0, ERR_ENVELOPE_VALUE},
    {"MHOF", CMD_HARD_EFFECT_OFF, ONLY_FDS, Handling::NO_VALUE},
    {"MH", CMD_HARD_EFFECT, ONLY_FDS, Handling::OFF_OR_RANGE, 0, 15, ERR_HARDWARE_EFFECT_NUMBER},
    {"D", CMD_DETUNE, ALL_TRACKS, Handling::OFF_OR_RANGE, -127, 126, ERR_DETUNE_VALUE},
    {"K", CMD_TRANSPOSE, ALL_TRACKS, Handling::TRANSPOSE, -127, 126, ERR_TRANSPOSE_VALUE},
    {"@q", CMD_QUANTIZE_FRAMES, ALL_TRACKS, Handling::ONE_VALUE},
    {"@vr", CMD_REL_ENVELOPE, ALL_TRACKS, Handling::ENVELOPE, 0, ENVELOPE_MAX, ERR_ENVELOPE_NUMBER},
    {"@v", CMD_ENVELOPE, ALL_TRACKS, Handling::ENVELOPE, 0, ENVELOPE_MAX, ERR_ENVELOPE_NUMBER},
    {"@@r", CMD_REL_TONE, ALL_TRACKS, Handling::OFF_OR_RANGE, 0, 127, ERR_TONE_NUMBER},
    {"@@", CMD_TONE_SEQUENCE, ALL_TRACKS, Handling::RANGE, 0, 127, ERR_TONE_NUMBER},
    {"@", CMD_TONE, ALL_TRACKS, Handling::RANGE, 0, 15, ERR_TONE_NUMBER},
    {"s", CMD_SWEEP, ALL_TRACKS, Handling::PAIR_IN_RANGE, 0, 15, ERR_SWEEP_VALUE},
    {"&", CMD_SLUR, ALL_TRACKS, Handling::NO_VALUE},
    {"y", CMD_POKE, ALL_TRACKS, Handling::TWO_VALUES},
    {"x", CMD_RAW_DATA, ALL_TRACKS, Handling::TWO_VALUES},
    {"|:", CMD_DRIVER_REPEAT_START, ALL_TRACKS, Handling::NO_VALUE},
    {":|", CMD_DRIVER_REPEAT_END, ALL_TRACKS, Handling::REPEAT_COUNT, REPEAT_COUNT_DEFAULT,
     DRIVER_REPEAT_COUNT_MAX, ERR_REPEAT_COUNT},
    {"\\", CMD_DRIVER_REPEAT_ESCAPE, ALL_TRACKS, Handling::NO_VALUE},
    {"FSOF", CMD_FM_LFO_OFF, ONLY_B, Handling::NO_VALUE},
    {"FS", CMD_FM_LFO_FS, ONLY_B, Handling::RANGE, 0, 255, ERR_FM_LFO_WRONG},
    {"FF", CMD_FM_LFO_FF, ONLY_B, Handling::RANGE, 0, 255, ERR_FM_LFO_WRONG},
    {"N", CMD_MODE, ONLY_DEF, Handling::RANGE, 0, 1, ERR_TONE_NUMBER},
    {"PL", CMD_PAN_LEFT, ALL_TRACKS, Handling::RANGE, 0, 15, ERR_VOLUME_VALUE},
    {"PR", CMD_PAN_RIGHT, ALL_TRACKS, Handling::RANGE, 0, 15, ERR_VOLUME_VALUE},
    {"PC", CMD_PAN_CENTER, ALL_TRACKS, Handling::RANGE, 0, 15, ERR_VOLUME_VALUE},
    {"P", CMD_PAN, ALL_TRACKS, Handling::RANGE, 0, 255, ERR_VOLUME_VALUE},
    {"W", CMD_DRIVER_W, ALL_TRACKS, Handling::RANGE, 0, VALUE_ANY, ERR_TONE_NUMBER},
    {"M", CMD_DRIVER_M, ALL_TRACKS, Handling::RANGE, 0, VALUE_ANY, ERR_TONE_NUMBER},
    {"SDQR", CMD_SELF_DELAY_CLEAR, ALL_TRACKS, Handling::NO_VALUE},
    {"SDOF", CMD_SELF_DELAY_OFF, ALL_TRACKS, Handling::NO_VALUE},
    {"SD", CMD_SELF_DELAY, ALL_TRACKS, Handling::OFF_OR_RANGE, 0, 8, ERR_SELF_DELAY_VALUE},
    {"k", CMD_RELEASE, ALL_TRACKS, Handling::RELEASE},
    {"L", CMD_LOOP_POINT, ALL_TRACKS, Handling::NO_VALUE},
    {"[", CMD_REPEAT_START, ALL_TRACKS, Handling::NO_VALUE},
    {"]", CMD_REPEAT_END, ALL_TRACKS, Handling::REPEAT_COUNT, REPEAT_COUNT_DEFAULT, VALUE_ANY,
     ERR_REPEAT_COUNT},
    {"|", CMD_REPEAT_ESCAPE, ALL_TRACKS, Handling::NO_VALUE},
    {"{", CMD_TUPLET_START, ALL_TRACKS, Handling::NO_VALUE},
    {"}", CMD_TUPLET_END, ALL_TRACKS, Handling::LENGTH_ONLY},
    {"q", CMD_QUANTIZE, ALL_TRACKS, Handling::QUANTIZE, 0, 8, ERR_QUANTIZE_VALUE},
    {"r", CMD_REST, ALL_TRACKS, Handling::LENGTH_ONLY},
    {"^", CMD_TIE, ALL_TRACKS, Handling::LENGTH_ONLY},
    {"!", CMD_DATA_END_MARK, ALL_TRACKS, Handling::DATA_END},
    {"", CMD_END, ALL_TRACKS, Handling::TABLE_END},
};

namespace {

// "t" and "@t": frames per count; a value the driver cannot play leaves an
// ignored record.
void tempo(CommandScan& s) {
    const bool frames = s.row.handling == Handling::TEMPO_FRAMES;
    // "@t" reads two values and "t" one. For "t" the second operand below is the row's own low
    // bound, so its range check passes and only the first value decides.
    s.values(frames ? 2 : 1, s.row.num);
    if (s.enable == 0) {
        return;
    }
    const int32_t a = s.rec.param[0];
    const int32_t b = frames ? s.rec.param[1] : s.row.low;
    if (!inRange(a, s.row.low, s.row.high) || !inRange(b, s.row.low, s.row.high)) {
        s.error(s.row.error);
        // Only the code changes here. Unlike drop(), this leaves the record's line number alone,
        // so the walk can still append the record.
        s.rec.cmd = CMD_IGNORE;
    } else if (frames) {
        // The product is taken in 64 bits because both values may go up to INT32_MAX. Values of 4
        // and 30 give 120 divided by WHOLE_NOTE.
        s.an.tbase = static_cast<double>(static_cast<int64_t>(a) * b) / WHOLE_NOTE;
    } else {
        // The row's low bound of 1 has already refused 0, so the division is defined.
        s.an.tbase = TEMPO_FACTOR / a;
    }
}

// "v+" and "v-" become absolute volumes here, in text order; each checks one
// bound only.
void relativeVolume(CommandScan& s) {
    // The record gets the code of a plain volume, so a relative step never reaches the list as
    // such.
    s.values(1, CMD_VOLUME);
    if (s.enable == 0) {
        return;
    }
    const int32_t step = s.rec.param[0] == PARAM_OMITTED ? 1 : s.rec.param[0];
    // A step needs a state of 0 to 31 to start from; with any other state the command is reported
    // and leaves no record.
    if (!inRange(s.an.volume_state, 0, s.row.high)) {
        s.drop(ERR_RELATIVE_VOLUME_NO_VOLUME);
        return;
    }
    const bool up = s.row.handling == Handling::VOLUME_UP;
    const int32_t volume = up ? wrapAdd(s.an.volume_state, step) : wrapSub(s.an.volume_state, step);
    // With a state of 30, a step up of 1 gives 31 and is kept, while a step of 2 gives 32 and is
    // refused. Going up also refuses a negative sum.
    if (up ? !inRange(volume, 0, s.row.high) : volume < 0) {
        // The state is left as it was, so the next relative volume steps from the last accepted
        // one.
        s.drop(s.row.error);
        return;
    }
    s.rec.param[0] = volume;
    s.an.volume_state = volume;
}

void volume(CommandScan& s) {
    // A copy of the row marked RANGE lets the shared checker do the work with this row's bounds
    // and error.
    readCheckedValues(s, CommandRow{s.row.cmd, CMD_VOLUME, s.row.enable, Handling::RANGE, s.row.low,
                                    s.row.high, s.row.error});
    // The checker clears the line number of a refused command, which is how a bad value is kept
    // out of the volume state here.
    if (s.enable != 0 && s.rec.line != 0) {
        s.an.volume_state = s.rec.param[0];
    }
}

// The transpose takes even a refused value; 255 passes unchecked.
void transposeBy(CommandScan& s) {
    s.values(1, s.row.num);
    if (s.enable == 0) {
        return;
    }
    const int32_t k = s.rec.param[0];
    if (k != VALUE_OFF && !inRange(k, s.row.low, s.row.high)) {
        s.drop(s.row.error);
    }
    // Reached after a refusal too: a value of 200 is reported and leaves no record, yet 200 stays
    // in force until the next "K" or the start of an included table.
    s.an.transpose = k;
}

// "q": an omitted adjustment is 0; a rate of 0 needs a positive one, a rate
// of 8 none.
void quantize(CommandScan& s) {
    s.values(2, s.row.num);
    if (s.enable == 0) {
        return;
    }
    // Done before the check, so that the marker for an omitted value is not compared as if it were
    // an adjustment.
    if (s.rec.param[1] == PARAM_OMITTED) {
        s.rec.param[1] = 0;
    }
    const int32_t r = s.rec.param[0];
    const int32_t a = s.rec.param[1];
    // A rate of 0 passes with an adjustment of 3 but not with 0 or less; a rate of 8 passes with 0
    // or a negative adjustment but not with 1. Rates 1 to 7 take any adjustment.
    if (!inRange(r, s.row.low, s.row.high) || (r == s.row.low && a <= 0) ||
        (r == s.row.high && a > 0)) {
        s.drop(s.row.error);
    }
}

// Reads the rest of the command of the scan's row, whose letters the scanner
// has passed.
void handleCommand(CommandScan& s) {
    const int32_t code = s.row.num;
    switch (s.row.handling) {
    case Handling::NOTE_LETTER:
        return readNoteCommand(s.an, s.diag, s.rec, code, s.scan, s.at, s.enable);
    case Handling::NOTE_FREQUENCY:
        return readFrequencyCommand(s.an, s.diag, s.rec, code, s.scan, s.at, s.enable);
    case Handling::NOTE_NUMBER:
        return readNoteNumberCommand(s.an, s.diag, s.rec, s.scan, s.at, s.enable);
    case Handling::LENGTH_ONLY:
        return readLengthCommand(s.an, s.diag, s.rec, code, s.scan, s.at, s.enable);
    case Handling::RELEASE:
        return readReleaseCommand(s.an, s.diag, s.rec, code, s.scan, s.at, s.enable);
    case Handling::DEFAULT_LENGTH:
        return readDefaultLengthCommand(s.an, s.diag, s.rec, code, s.scan, s.at, s.enable);
    case Handling::TEMPO:
    case Handling::TEMPO_FRAMES:
        return tempo(s);
    case Handling::VOLUME:
        return volume(s);
    case Handling::VOLUME_UP:
    case Handling::VOLUME_DOWN:
        return relativeVolume(s);
    case Handling::ENVELOPE:
        // The row holds the general limit of 127; the disk sound track is held to 63, so envelope
        // 64 is refused there and accepted elsewhere.
        return readEnvelope(s, s.row, s.trk == FDS_TRACK ? FDS_ENVELOPE_MAX : s.row.high);
    case Handling::HARD_ENVELOPE:
        return readHardEnvelope(s, s.row);
    case Handling::TRANSPOSE:
        return transposeBy(s);
    case Handling::QUANTIZE:
        return quantize(s);
    default:
        // Octaves, plain and range-checked values, repeat counts and the end mark need nothing of
        // this program's own except its lowest written octave.
        return readPlainCommand(s, s.row, OCTAVE_WRITTEN_LOWEST);
    }
}

// Computed from the rows at compile time, so an added or moved row needs no second edit. The index
// must always belong to the table it is paired with, since it holds row numbers.
constexpr RowIndex INDEX = indexRows(VELMOC_COMMANDS);

// Runs at the start of the score and of each included table. Nothing restores the old value when
// an included table ends, so the lines after an "#INCLUDE" go on with whatever transpose that
// table left.
void startWithoutTranspose(Analysis& an) {
    an.transpose = 0;
}

} // namespace

const CommandTable VELMOC_COMMAND_TABLE = {
    .rows = VELMOC_COMMANDS,
    .track_count = TRACK_BITS,
    .skip = &Scanner::skipBlanksAndComment,
    .index = &INDEX,
    .readCommand = handleCommand,
    .enterTable = startWithoutTranspose,
};

void readOctave(Scanner& scan, int32_t& octave, int32_t lowest) {
    const Number written = scan.readNumber();
    // With a lowest octave of 2, a written 4 becomes 2 and a written 1 becomes -1; no range is
    // checked here.
    if (written.used != 0) {
        octave = wrapSub(written.value, lowest);
    }
}

void stepOctave(int32_t& octave, const Song& song, int enable, int32_t step) {
    if (enable != 0) {
        // When the score reverses octaves the step is negated, so ">" lowers the octave by one and
        // "<" raises it.
        octave = wrapAdd(octave, song.octave_reversed ? wrapNeg(step) : step);
    }
}

namespace {

// Adds one table and, by recursion, those it includes. Entry 0 of a line table is its header,
// whose line field holds the number of lines; entries 1 up to that number are the lines
// themselves, so an index is also a line number.
void indexTable(TrackLines& lines, const LineRecord* line_table) {
    // The table is remembered by number and not by reference, because the recursion below appends
    // to the same vector and may move its elements.
    const size_t t = lines.tables.size();
    lines.tables.push_back(
        {line_table[0].filename, line_table[0].str,
         std::vector<TrackLines::Line>(static_cast<size_t>(line_table[0].line) + 1,
                                       TrackLines::Line{0, 0})});
    for (int i = 1; i <= line_table[0].line; ++i) {
        const LineRecord& l = line_table[i];
        TrackLines::Line& own = lines.tables[t].lines[static_cast<size_t>(i)];
        // Bit t of a track line's number stands for track t; a line whose
        // text is not its table's (none are) is read as no track's.
        const uint32_t tracks = static_cast<uint32_t>(l.param) & ((1u << TRACK_COUNT) - 1u);
        // TRACK_COUNT has to stay below 32, both for the shift above and to keep bit 31 free for
        // INCLUDED. The text must start within 32 bits of the table's start, or its offset would
        // not fit. A line that fails keeps a mask of 0, which the walk skips.
        if (l.status == STATUS_TRACK && tracks != 0 && l.str != nullptr &&
            l.str >= line_table[0].str &&
            static_cast<int64_t>(l.str - line_table[0].str) < TrackLines::OFFSET_END) {
            own = {tracks, static_cast<uint32_t>(l.str - line_table[0].str)};
        } else if (l.status == STATUS_INCLUDE && l.inc_ptr != nullptr) {
            // The mark is written before the recursion, as `own` may not be used once the vector
            // of tables has grown.
            own.tracks = TrackLines::INCLUDED;
            // Recursing at the line itself numbers the tables in the order walkTable counts them;
            // indexing them later would pair "#INCLUDE" lines with the wrong tables.
            indexTable(lines, l.inc_ptr);
        }
    }
}

} // namespace

TrackLines indexTrackLines(const LineRecord* line_table) {
    TrackLines lines;
    // Without a line table the result has no tables, which analyzeTrackLines takes as a score with
    // nothing to read.
    if (line_table != nullptr) {
        indexTable(lines, line_table);
    }
    return lines;
}

namespace {

// The row of the command at the cursor, whose text the scanner passes (the
// table's end, matching nothing, passes nothing). Every row tried starts with
// the byte at the cursor, so the comparison starts after it.
const CommandRow& matchRow(const CommandTable& table, Scanner& scan) {
    const RowIndex& ix = *table.index;
    // The cast keeps bytes above 0x7f from becoming negative indexes.
    unsigned i = ix.first[static_cast<unsigned char>(scan.peek())];
    // For "@v3" the chain of "@" tries "@n", "@t" and "@q", which fail at the second byte, then
    // "@vr", which fails at "3", and stops at "@v" with two bytes matched.
    while (i != ix.end) {
        const char* text = table.rows[i].cmd;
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

// What the walk of one track reads and changes.
struct TrackWalk {
    const CommandTable& table;
    int trk;
    RecordList& list;
    const TrackLines& lines;
    Analysis& an;
    const Song& song;
    Diagnostics& diag;
};

// Scans one track line; false once the list is full.
bool scanTrackLine(TrackWalk& w, Scanner& scan) {
    while (!scan.atEnd()) {
        (scan.*w.table.skip)();
        if (scan.atEnd()) {
            break;
        }
        // Taken before the letters are passed, so that messages point at the start of the command.
        const SourcePlace at = scan.place();
        const CommandRow& row = matchRow(w.table, scan);
        if (*row.cmd == '\0') {
            w.diag.reportError(ERR_COMMAND_NOT_DEFINED, at);
            // Passing one byte guarantees progress, and the rest of the line is still read.
            scan.advance();
            continue;
        }
        CommandRecord rec;
        rec.param[0] = 0;
        rec.filename = at.file;
        // A track that may not use the command still has it read, so that its values are passed
        // and not taken for commands; the warning follows below.
        const int enable = ((row.enable >> w.trk) & 1u) != 0 ? 1 : 0;
        CommandScan s{rec, row, scan, at, w.trk, enable, w.an, w.song, w.diag};
        w.table.readCommand(s);
        if (enable == 0) {
            w.diag.reportWarning(WARN_UNUSE_COMMAND, at);
        }
        // A line number of 0 means there is nothing to store: the command only changed the state,
        // as octaves do, or it was refused.
        if (rec.line == 0) {
            continue;
        }
        if (enable != 0) {
            w.diag.notice(
                {NoticeKind::COMMAND, at, rec.cmd, rec.param[0], w.trk, scan.place().column});
        }
        // Tested only when there is a record to add, so commands without one may still follow in a
        // full list.
        if (w.list.size() >= CMD_LIST_MAX) {
            w.diag.reportError(ERR_TRACK_DATA_TOO_LONG, at);
            return false;
        }
        appendRecord(w.list, rec);
    }
    return true;
}

void enterTable(TrackWalk& w) {
    if (w.table.enterTable != nullptr) {
        w.table.enterTable(w.an);
    }
}

// Walks table `t` of the lines for the track; `next` is the index of the
// next included table to be met. False once the list is full.
bool walkTable(TrackWalk& w, size_t t, size_t& next) {
    // `next` is shared by the whole recursion. If the score includes X and later Y, and X includes
    // Z, the tables are 0 score, 1 X, 2 Z and 3 Y: walking X moves `next` to 3 before the score's
    // second "#INCLUDE" line asks for it.
    const TrackLines::Table& own = w.lines.tables[t];
    const uint32_t bit = 1u << w.trk;
    for (size_t at = 1; at < own.lines.size(); ++at) {
        const TrackLines::Line& l = own.lines[at];
        // Lines marked INCLUDED pass for every track, even when the included table has no line of
        // that track; skipping one would leave `next` behind and misnumber the tables after it.
        if ((l.tracks & (bit | TrackLines::INCLUDED)) == 0) {
            continue;
        }
        if (l.tracks == TrackLines::INCLUDED) {
            enterTable(w);
            const size_t inner = next++;
            // A full list ends the walk at every depth, not just in the included table.
            if (!walkTable(w, inner, next)) {
                return false;
            }
            continue;
        }
        char* text = own.text + l.offset;
        Scanner scan(text, {own.filename, static_cast<int>(at), columnIn(own.text, text)});
        if (!scanTrackLine(w, scan)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool analyzeTrackLines(const CommandTable& table, int trk, RecordList& list,
                       const TrackLines& lines, Analysis& an, const Song& song, Diagnostics& diag) {
    TrackWalk w{table, trk, list, lines, an, song, diag};
    // Comes before the early return, so the state is reset even for a track with nothing to read.
    enterTable(w);
    // The range check must come before walkTable, which shifts by the track number.
    if (trk < 0 || trk >= table.track_count || lines.tables.empty()) {
        return true;
    }
    // Table 0 is the score itself, so the first included one is 1.
    size_t next = 1;
    return walkTable(w, 0, next);
}

void readCheckedValues(CommandScan& s, const CommandRow& row) {
    const bool pair = row.handling == Handling::PAIR_IN_RANGE;
    s.values(pair ? 2 : 1, row.num);
    if (s.enable == 0) {
        return;
    }
    const int32_t a = s.rec.param[0];
    bool ok = inRange(a, row.low, row.high);
    // The off value may lie outside the range: "D" takes -127 to 126 and also 255.
    if (row.handling == Handling::OFF_OR_RANGE) {
        ok = ok || a == VALUE_OFF;
    } else if (pair) {
        ok = ok && inRange(s.rec.param[1], row.low, row.high);
    }
    if (!ok) {
        s.drop(row.error);
    }
}

void readRepeatCount(CommandScan& s, const CommandRow& row) {
    s.values(1, row.num);
    if (s.enable != 0 && !inRange(s.rec.param[0], row.low, row.high)) {
        // Reports without dropping, so the record survives with a count of 2. A driver repeat of
        // 128 times, one over its limit, is thus stored as 2.
        s.error(row.error);
        s.rec.param[0] = REPEAT_COUNT_DEFAULT;
    }
}

void readEnvelope(CommandScan& s, const CommandRow& row, int32_t top) {
    s.values(1, row.num);
    if (s.enable == 0) {
        return;
    }
    const int32_t v = s.rec.param[0];
    // Tested before the range because 255 is above either limit and would otherwise be refused.
    if (v == VALUE_OFF) {
        // A relative volume that follows steps up from 0.
        s.an.volume_state = 0;
    } else if (inRange(v, row.low, top)) {
        s.an.volume_state = VOLUME_ENVELOPE;
    } else {
        s.drop(row.error);
    }
}

void readHardEnvelope(CommandScan& s, const CommandRow& row) {
    // The row's own range is 0 to 0 and is not consulted; the two values have separate limits,
    // held here.
    constexpr int32_t MODE_MAX = 1;
    constexpr int32_t VALUE_MAX = 63;
    s.values(2, row.num);
    if (s.enable == 0) {
        return;
    }
    if (inRange(s.rec.param[0], 0, MODE_MAX) || inRange(s.rec.param[1], 0, VALUE_MAX)) {
        s.an.volume_state = VOLUME_ENVELOPE;
    } else {
        s.drop(row.error);
    }
}

void readPlainCommand(CommandScan& s, const CommandRow& row, int32_t lowest) {
    switch (row.handling) {
    case Handling::OCTAVE:
        readOctave(s.scan, s.an.octave, lowest);
        return;
    case Handling::OCTAVE_UP:
    case Handling::OCTAVE_DOWN:
        stepOctave(s.an.octave, s.song, s.enable, row.handling == Handling::OCTAVE_UP ? 1 : -1);
        return;
    case Handling::NO_VALUE:
        return s.values(0, row.num);
    case Handling::ONE_VALUE:
        return s.values(1, row.num);
    case Handling::TWO_VALUES:
        return s.values(2, row.num);
    case Handling::RANGE:
    case Handling::OFF_OR_RANGE:
    case Handling::PAIR_IN_RANGE:
        return readCheckedValues(s, row);
    case Handling::REPEAT_COUNT:
        return readRepeatCount(s, row);
    case Handling::DATA_END:
        // The row's own code is passed over and the general end code stored in its place.
        return s.values(0, CMD_END);
    default:
        // Nothing is read and the record stays untouched, so a new kind of handling needs a case
        // here or in the program's own reader.
        return;
    }
}

} // namespace velmoc
