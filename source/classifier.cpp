/*
 * Walks a table of score lines from top to bottom, giving each record a status and, where it has
 * them, a parameter and the start of its text. classifyLines bundles the caller's objects for
 * classifyAt, which tries an open definition block first, then a blank line, a keyword, a track
 * line and last an unknown line. Directives change the shared song as they are met, so a chip
 * directive opens tracks for the lines after it, not for those before. An include is walked by a
 * nested classifyAt before the next line is looked at, so what it sets holds below it.
 */
#include "source/classifier.h"

#include <cstring>
#include <filesystem>

#include "source/strings.h"

namespace velmoc {

// Searched in order: the first keyword that is a prefix of the line wins, so
// longer keywords stand before their prefixes ("@DPCM" before "@").
const Keyword VELMOC_KEYWORDS[] = {
    {"#TITLE", STATUS_TITLE},
    {"#COMPOSER", STATUS_COMPOSER},
    {"#MAKER", STATUS_MAKER},
    {"#PROGRAMER", STATUS_PROGRAMER},
    {"#OCTAVE-REV", STATUS_OCTAVE_REV},
    {"#INCLUDE", STATUS_INCLUDE},
    {"#EX-DISKFM", STATUS_EX_DISKFM},
    {"#EX-NAMCO106", STATUS_EX_NAMCO106},
    {"#EX-VRC7", STATUS_EX_VRC7},
    {"#EX-VRC6", STATUS_EX_VRC6},
    {"#EX-FME7", STATUS_EX_FME7},
    {"#EX-MMC5", STATUS_EX_MMC5},
    {"#NO-BANKSWITCH", STATUS_NO_BANKSWITCH},
    {"#SETBANK", STATUS_SETBANK},
    {"#EFFECT-INCLUDE", STATUS_EFFECT_INCLUDE},
    {"#DPCM-RESTSTOP", STATUS_DPCM_RESTSTOP},
    {"@DPCM", STATUS_DPCM},
    {"@XPCM", STATUS_XPCM},
    {"@WT", STATUS_WTB_TONE},
    {"@MP", STATUS_LFO},
    {"@EN", STATUS_NOTE_ENVELOPE},
    {"@EP", STATUS_PITCH_ENVELOPE},
    {"@FM", STATUS_FM_TONE},
    {"@MH", STATUS_HARD_EFFECT},
    {"@MW", STATUS_EFFECT_WAVE},
    {"@OP", STATUS_VRC7_TONE},
    {"@N", STATUS_N106_TONE},
    {"@V", STATUS_ENVELOPE},
    {"@", STATUS_TONE},
    {"", STATUS_UNKNOWN},
};

namespace {

constexpr int N106_CHANNEL_MAX = 8;

// Allowed definition numbers and the error for a malformed first line.
struct DefinitionRule {
    // The status of a first line; a continuation, with bit 31 added, equals none of these and so
    // finds no rule.
    int status;
    int max;
    ErrorNo error;
};

// Every definition status needs a row here: a first line without one would go to applyDirective
// and never set block_open.
const DefinitionRule definition_rules[] = {
    {STATUS_TONE, 127, ERR_PSG_TONE_WRONG},
    {STATUS_ENVELOPE, 127, ERR_ENVELOPE_WRONG},
    {STATUS_LFO, 63, ERR_LFO_WRONG},
    {STATUS_PITCH_ENVELOPE, 127, ERR_PITCH_ENVELOPE_WRONG},
    {STATUS_NOTE_ENVELOPE, 127, ERR_NOTE_ENVELOPE_WRONG},
    {STATUS_DPCM, 63, ERR_DPCM_WRONG},
    {STATUS_FM_TONE, 127, ERR_FM_TONE_WRONG},
    {STATUS_N106_TONE, 127, ERR_N106_TONE_WRONG},
    {STATUS_VRC7_TONE, 127, ERR_FM_TONE_WRONG},
    {STATUS_HARD_EFFECT, 15, ERR_HARDWARE_EFFECT_WRONG},
    {STATUS_EFFECT_WAVE, 7, ERR_EFFECT_WAVE_WRONG},
    {STATUS_XPCM, 63, ERR_XPCM_WRONG},
    {STATUS_WTB_TONE, 127, ERR_WAVE_TABLE_WRONG},
};

// The definition statuses 33 to 45 (0x21 to 0x2D) all hold bit 0x20 and a continuation keeps it,
// while 0 to 18 and 64 lack it. STATUS_UNKNOWN, being -1, has it too, so applyUnknown must replace
// it before the next line checks this one.
bool isDefinitionStatus(int status) {
    return (status & STATUS_DEFINITION_BIT) != 0;
}

const DefinitionRule* definitionRule(int status) {
    if (!isDefinitionStatus(status)) {
        return nullptr;
    }
    for (const DefinitionRule& rule : definition_rules) {
        if (rule.status == status) {
            return &rule;
        }
    }
    return nullptr;
}

// Upper-cases the word at the cursor but its first byte, in place, so that
// keywords match in either case.
void upperFirstWord(LineReading& r) {
    const std::string_view word = r.scan.rest();
    char* const text = r.text + r.scan.position();
    for (size_t i = 1; i < word.size() && !isBlank(word[i]); ++i) {
        if (word[i] >= 'a' && word[i] <= 'z') {
            text[i] = static_cast<char>(word[i] - 'a' + 'A');
        }
    }
}

// The keyword at the cursor sets the status; the record's text starts after
// it and its blanks.
void classifyKeyword(LineReading& r, const Keyword* keywords) {
    upperFirstWord(r);
    const Keyword* entry = keywords;
    // The empty keyword stops the loop, so an unmatched "#" word gets STATUS_UNKNOWN and the
    // cursor stays put. "@v12", by now "@V12", matches "@V" and leaves the cursor at "12" for
    // applyDefinitionStart.
    while (entry->str[0] != '\0' && !r.scan.rest().starts_with(entry->str)) {
        ++entry;
    }
    r.l.status = entry->status;
    r.scan.advance(std::strlen(entry->str));
    r.scan.skipBlanks();
    r.textFromCursor();
}

// strncpy writes no NUL when the text has SONG_TEXT_SIZE - 1 bytes or more, so the last byte is
// set by hand; longer texts are cut to 1023 bytes.
void copySongText(char* dest, const char* text) {
    std::strncpy(dest, text, SONG_TEXT_SIZE - 1);
    dest[SONG_TEXT_SIZE - 1] = '\0';
}

// The rules of velmoc's lines, with the parts of the run that classifying
// them reads and changes.
bool startsVelmocTrackLine(char c) {
    return VELMOC_TRACKS.indexOf(c) >= 0;
}

// Collects consecutive track letters; every track no chip has enabled is
// reported once and dropped.
void classifyVelmocTrackLine(LineReading& r, Classification& run) {
    uint32_t tracks = 0;
    for (int trk; (trk = VELMOC_TRACKS.indexOf(r.scan.peek())) >= 0; r.scan.advance()) {
        tracks |= 1u << trk;
    }
    // Each pass clears the lowest set bit, giving one error per refused track. With A to F allowed
    // (0x3F), "AGG" collects 0x41, reports 0x40 once and leaves a line for track A alone.
    for (uint32_t refused = tracks & ~run.song.allowed_tracks; refused != 0;
         refused &= refused - 1) {
        run.diag.reportError(ERR_INVALID_TRACK_HEADER, r.at);
    }
    setTrackLine(r, tracks & run.song.allowed_tracks);
}

void applyOctaveRev(LineReading& r, Song& song) {
    r.scan.skipBlanksAndComment();
    const Number value = r.scan.readNumber();
    // Only a number that reads as 0 turns the swap off: "#OCTAVE-REV" alone and "#OCTAVE-REV 1"
    // both turn it on.
    song.octave_reversed = !(value.used != 0 && value.value == 0);
}

// Tracks `first` to `first` + `count` - 1 of the list, those past its end
// left out.
uint32_t tracksFrom(int first, int count) {
    uint32_t tracks = 0;
    for (int trk = first; trk < first + count && trk < TRACK_COUNT; ++trk) {
        tracks |= 1u << trk;
    }
    return tracks;
}

void applyNamco106(LineReading& r, Song& song, Diagnostics& diag) {
    // A refused count changes neither chips nor tracks; an accepted one has already set
    // n106_track_num, which the mask below needs.
    if (!readNamco106(r, song, diag)) {
        return;
    }
    song.chips |= CHIP_N106;
    song.allowed_tracks |= tracksFrom(FIRST_N106, song.n106_track_num);
}

// A track letter or number, a comma, then a bank.
void applySetBank(LineReading& r, Banks& banks, Diagnostics& diag) {
    // Drops the line for bad syntax or a bad track; an unusable bank is reported further down, but
    // that line keeps its status.
    auto refuse = [&r, &diag]() {
        diag.reportError(ERR_DEFINITION_WRONG, r.at);
        r.l.status = STATUS_NONE;
    };
    Scanner& scan = r.scan;
    scan.skipBlanksAndComment();
    int32_t track = 0;
    if (const int trk = VELMOC_TRACKS.indexOf(scan.peek()); trk >= 0) {
        // Letters and numbers meet in a 1-based count: "B, 5" and "2, 5" both set bank_sel[1] to 5
        // if that bank is usable.
        track = trk + 1;
        scan.advance();
    } else {
        const Number number = scan.readNumber();
        if (number.used == 0) {
            return refuse();
        }
        track = number.value;
    }
    scan.skipBlanksAndComment();
    if (!scan.skip(',')) {
        return refuse();
    }
    // A letter is in range already; this keeps a written 0 from becoming index -1.
    if (track < 1 || track > TRACK_COUNT) {
        return refuse();
    }
    scan.skipBlanksAndComment();
    const Number bank = scan.readNumber();
    if (bank.used == 0) {
        return refuse();
    }
    if (!isUsableBank(banks, bank.value)) {
        diag.reportError(ERR_BANK_OUT_OF_RANGE, r.at);
        return;
    }
    banks.bank_sel[track - 1] = bank.value;
}

// A chip's directive: its tracks from `first` on (`count` of them, as far
// as the track list goes) may be used.
void enableChip(Song& song, int chip, int first, int& track_num, int count) {
    song.chips |= chip;
    song.allowed_tracks |= tracksFrom(first, count);
    track_num = count;
}

void applyVelmocDirective(LineReading& r, Classification& run) {
    const LineRecord& l = r.l;
    Song& song = run.song;
    switch (l.status) {
    case STATUS_TITLE:
        return copySongText(song.song_name, l.str);
    case STATUS_COMPOSER:
        return copySongText(song.composer, l.str);
    case STATUS_MAKER:
        return copySongText(song.maker, l.str);
    case STATUS_PROGRAMER:
        copySongText(song.programer_buf, l.str);
        song.programer = song.programer_buf;
        return;
    case STATUS_OCTAVE_REV:
        return applyOctaveRev(r, song);
    case STATUS_EX_DISKFM:
        return enableChip(song, CHIP_FDS, FIRST_FDS, song.fds_track_num, 1);
    case STATUS_EX_NAMCO106:
        return applyNamco106(r, song, run.diag);
    case STATUS_EFFECT_INCLUDE:
        song.include_song_file = true;
        return;
    case STATUS_SETBANK:
        return applySetBank(r, run.banks, run.diag);
    case STATUS_EX_VRC7:
        return enableChip(song, CHIP_VRC7, FIRST_VRC7, song.vrc7_track_num, 6);
    case STATUS_EX_VRC6:
        return enableChip(song, CHIP_VRC6, FIRST_VRC6, song.vrc6_track_num, 3);
    case STATUS_EX_FME7:
        return enableChip(song, CHIP_FME7, FIRST_FME7, song.fme7_track_num, 3);
    case STATUS_EX_MMC5:
        return enableChip(song, CHIP_MMC5, FIRST_MMC5, song.mmc5_track_num, 3);
    case STATUS_NO_BANKSWITCH:
        run.banks.no_bank_switching = true;
        return;
    case STATUS_DPCM_RESTSTOP:
        song.dpcm_reststop = true;
        return;
    // Track lines arrive here too, as STATUS_TRACK or, when no track was left, as STATUS_NONE, and
    // need nothing more.
    default:
        return;
    }
}

// Whether an "#INCLUDE" at level `include_level` may be read: past the
// level, file or byte limits it is warned about and dropped.
bool mayInclude(LineReading& r, int include_level, Source& source, Diagnostics& diag) {
    // Measured without opening it: a pipe is never waited on, and what is not
    // a regular file is refused by the reader with its own message.
    std::error_code ec;
    const std::string name = inputPath(source.inputs.folder, includedName(r.l));
    const auto length = std::filesystem::is_regular_file(name, ec)
                            ? std::filesystem::file_size(name, ec)
                            : std::uintmax_t{0};
    // A file that is missing or cannot be measured counts as 0 bytes and goes on to readScore,
    // whose failure applyInclude handles.
    const long long size = ec ? 0 : static_cast<long long>(length);
    // Level 16 may still include, level 17 may not. With 60 MiB counted so far, a 5 MiB file would
    // make 65, over the 64 allowed, and is dropped.
    if (include_level > INCLUDE_NEST_MAX || source.files_included == INCLUDE_FILES_MAX ||
        source.included_bytes + size > INCLUDE_BYTES_MAX) {
        diag.reportWarning(WARN_TOO_MANY_INCLUDES, r.at);
        r.l.status = STATUS_NONE;
        return false;
    }
    source.included_bytes += size;
    return true;
}

// Declared early because applyInclude and classifyAt call each other.
void classifyAt(LineRecord* lines, int include_level, Classification& run);

// An included score is read and classified where it is included.
void applyInclude(LineReading& r, int include_level, Classification& run) {
    if (!mayInclude(r, include_level, run.source, run.diag)) {
        return;
    }
    LineRecord* table = run.rules.readScore(run.source, run.diag, includedName(r.l));
    if (table == nullptr) {
        run.diag.notice(
            {.kind = NoticeKind::INCLUDE_UNREAD, .place = r.at, .text = includedName(r.l)});
        r.l.status = STATUS_NONE;
        return;
    }
    // Counted before the nested walk, so that includes inside this one are checked against the new
    // total. The level passed on must not be 0, which would restart the count.
    ++run.source.files_included;
    r.l.inc_ptr = table;
    classifyAt(table, include_level + 1, run);
}

// Whether the text from the cursor leaves a definition's block open.
bool leavesBlockOpen(const Scanner& scan) {
    return scan.rest().find('}') == std::string_view::npos;
}

// A definition's first line: its number, an optional "=", then "{", where
// the record's text starts.
void applyDefinitionStart(LineReading& r, const DefinitionRule& rule, int& block_open,
                          Diagnostics& diag) {
    Scanner& scan = r.scan;
    scan.skipBlanksAndComment();
    const Number no = scan.readNumber();
    // For STATUS_LFO, 63 passes and 64 is refused. A refused line becomes STATUS_NONE, so the
    // lines after it are classified on their own and not as its continuation.
    if (no.used == 0 || no.value < 0 || no.value > rule.max) {
        diag.reportError(rule.error, r.at);
        r.l.status = STATUS_NONE;
        return;
    }
    r.l.param = no.value;
    scan.skipBlanksAndComment();
    if (scan.skip('=')) {
        scan.skipBlanksAndComment();
    }
    if (scan.peek() != '{') {
        diag.reportError(rule.error, r.at);
        r.l.status = STATUS_NONE;
        return;
    }
    r.textFromCursor();
    block_open = leavesBlockOpen(scan) ? 1 : 0;
}

void applyUnknown(LineReading& r, const LineRecord& prev, Diagnostics& diag) {
    // Even after its block has closed, a definition is carried on by a line nobody knows. The
    // continuation status passes this test as well, so several such lines in a row all belong to
    // it; after anything else they are errors.
    if (isDefinitionStatus(prev.status)) {
        r.l.status = continuationOf(prev.status);
        return;
    }
    diag.reportError(ERR_COMMAND_NOT_DEFINED, r.at);
    r.l.status = STATUS_NONE;
}

} // namespace

void setTrackLine(LineReading& r, uint32_t tracks) {
    LineRecord& l = r.l;
    if (tracks != 0) {
        l.status = STATUS_TRACK;
        l.param = static_cast<int>(tracks);
        r.scan.skipBlanksAndComment();
        r.textFromCursor();
    } else {
        l.status = STATUS_NONE;
        l.param = 0;
        l.str = nullptr;
    }
}

bool readNamco106(LineReading& r, Song& song, Diagnostics& diag) {
    r.scan.skipBlanksAndComment();
    const Number channels = r.scan.readNumber();
    if (channels.used == 0 || channels.value < 0 || channels.value > N106_CHANNEL_MAX) {
        diag.reportError(ERR_DEFINITION_WRONG, r.at);
        r.l.status = STATUS_NONE;
        return false;
    }
    const int n = channels.value == 0 ? 1 : channels.value;
    r.l.param = n;
    song.n106_track_num = n;
    return true;
}

namespace {

void classifyAt(LineRecord* line_table, int include_level, Classification& run) {
    // The limits cover the whole include tree, so the totals restart only at the top level.
    if (include_level == 0) {
        run.source.files_included = 0;
        run.source.included_bytes = 0;
    }
    // Local to one table, so a block left open in an included score does not swallow the
    // includer's lines.
    int block_open = 0;
    // Record 0 is the head: its `line` holds the number of records after it, and it serves as
    // `prev` for the first.
    for (int i = 1; i <= line_table[0].line; ++i) {
        LineRecord& l = line_table[i];
        const LineRecord& prev = line_table[i - 1];
        LineReading r{l, l.str, Scanner(l.str, {l.filename, l.line, 1}), {}};
        r.scan.skipBlanksAndComment();
        r.at = r.scan.place();
        // Comes before the blank and keyword tests, so a blank line or one beginning with "@"
        // inside braces stays in the block. "@V0 = {10 9", "", "8}" get status 34, then twice 34
        // with bit 31 added, while block_open goes 1, 1, 0. The flag can be stale after a refused
        // definition, hence the test of the status as well.
        if (isDefinitionStatus(prev.status) && block_open != 0) {
            l.status = continuationOf(prev.status);
            l.param = prev.param;
            r.textFromCursor();
            block_open = leavesBlockOpen(r.scan) ? 1 : 0;
            continue;
        }
        if (r.scan.atEnd()) {
            l.status = STATUS_NONE;
            r.textFromCursor();
            continue;
        }
        const char first = r.scan.peek();
        if (first == '#' || first == '@') {
            classifyKeyword(r, run.rules.keywords);
        } else if (run.rules.startsTrackLine(first)) {
            run.rules.classifyTrackLine(r, run);
            if (l.status == STATUS_TRACK) {
                run.diag.notice({.kind = NoticeKind::TRACK_LINE, .place = r.at, .value = l.param});
            }
        } else {
            l.status = STATUS_UNKNOWN;
            r.textFromCursor();
        }
        if (l.status == STATUS_UNKNOWN) {
            applyUnknown(r, prev, run.diag);
        } else if (const DefinitionRule* rule = definitionRule(l.status)) {
            // applyDefinitionStart changes the status only when it refuses the line, so an equal
            // status means it was accepted.
            const int status = l.status;
            applyDefinitionStart(r, *rule, block_open, run.diag);
            if (l.status == status) {
                run.diag.notice({.kind = NoticeKind::DEFINITION_LINE,
                                 .place = r.at,
                                 .code = status,
                                 .value = l.param});
            }
        } else if (l.status == STATUS_INCLUDE) {
            applyInclude(r, include_level, run);
        } else {
            run.rules.applyDirective(r, run);
        }
    }
}

} // namespace

// classifyAt asks startsTrackLine only about lines that begin with neither "#" nor "@", and hands
// track lines on to applyDirective as well, which has to ignore them.
const LineRules VELMOC_LINES = {
    .keywords = VELMOC_KEYWORDS,
    .startsTrackLine = startsVelmocTrackLine,
    .classifyTrackLine = classifyVelmocTrackLine,
    .applyDirective = applyVelmocDirective,
    .readScore = readScore,
};

void classifyLines(LineRecord* lines, int include_level, const LineRules& rules, Source& source,
                   Song& song, Banks& banks, Diagnostics& diag) {
    Classification run{rules, source, song, banks, diag};
    classifyAt(lines, include_level, run);
}

} // namespace velmoc
