#include "source/classifier.h"

#include <cstring>
#include <filesystem>

#include "source/strings.h"

namespace velmoc {

// Searched in order: the first keyword that is a prefix of the line wins, so
// longer keywords stand before their prefixes ("@DPCM" before "@").
const HEAD VELMOC_KEYWORDS[] = {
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

constexpr int N106_FIRST_TRACK = 15;
constexpr int N106_CHANNEL_MAX = 8;

// Allowed definition numbers and the error for a malformed first line.
struct DefinitionRule {
    int status;
    int max;
    int error;
};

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

void upperFirstWord(char* ptr) {
    for (++ptr; *ptr != ' ' && *ptr != '\t' && *ptr != '\n' && *ptr != '\0'; ++ptr) {
        if (*ptr >= 'a' && *ptr <= 'z') {
            *ptr = static_cast<char>(*ptr - 'a' + 'A');
        }
    }
}

// Whether `text` begins with `word`; the NUL that ends a line stops the
// comparison like any other byte that differs.
bool startsWith(const char* text, const char* word) {
    for (; *word != '\0'; ++text, ++word) {
        if (*text != *word) {
            return false;
        }
    }
    return true;
}

void classifyKeyword(LINE& l, char* ptr, const HEAD* keywords) {
    upperFirstWord(ptr);
    const HEAD* entry = keywords;
    while (entry->str[0] != '\0' && !startsWith(ptr, entry->str)) {
        ++entry;
    }
    l.status = entry->status;
    l.str = skipSpaceOld(ptr + std::strlen(entry->str));
}

void copySongText(char* dest, const char* text) {
    std::strncpy(dest, text, SONG_TEXT_SIZE - 1);
    dest[SONG_TEXT_SIZE - 1] = '\0';
}

void reportError(int no, const LINE& l, Diagnostics& diag) {
    diag.dispError(no, l.filename, l.line);
}

bool startsVelmocTrackLine(char c) {
    return VELMOC_TRACKS.indexOf(c) >= 0;
}

// Collects consecutive track letters; every track no chip has enabled is
// reported once and dropped.
void classifyVelmocTrackLine(LINE& l, char* ptr, Classification& run) {
    uint32_t tracks = 0;
    for (int trk; (trk = VELMOC_TRACKS.indexOf(*ptr)) >= 0; ++ptr) {
        tracks |= 1u << trk;
    }
    for (uint32_t refused = tracks & ~run.song.track_allow_flag; refused != 0;
         refused &= refused - 1) {
        reportError(ERR_INVALID_TRACK_HEADER, l, run.diag);
    }
    setTrackLine(l, tracks & run.song.track_allow_flag, ptr);
}

void applyOctaveRev(const LINE& l, Song& song) {
    int cnt = 0;
    const int32_t value = Asc2Int(skipSpace(l.str), &cnt);
    song.octave_flag = cnt != 0 && value == 0 ? 0 : 1;
}

void applyNamco106(LINE& l, Song& song, Diagnostics& diag) {
    if (!readNamco106(l, song, diag)) {
        return;
    }
    song.sndgen_flag |= CHIP_N106;
    for (int trk = N106_FIRST_TRACK; trk < N106_FIRST_TRACK + song.n106_track_num; ++trk) {
        song.track_allow_flag |= 1u << trk;
    }
}

void applySetBank(LINE& l, Banks& banks, Diagnostics& diag) {
    auto refuse = [&l, &diag]() {
        reportError(ERR_DEFINITION_WRONG, l, diag);
        l.status = STATUS_NONE;
    };
    char* p = skipSpace(l.str);
    int32_t track = 0;
    int cnt = 0;
    if (const int trk = VELMOC_TRACKS.indexOf(*p); trk >= 0) {
        track = trk + 1;
        ++p;
    } else {
        track = Asc2Int(p, &cnt);
        if (cnt == 0) {
            return refuse();
        }
        p += cnt;
    }
    p = skipSpace(p);
    if (*p != ',') {
        return refuse();
    }
    ++p;
    if (track < 1 || track > TRACK_COUNT) {
        return refuse();
    }
    const int32_t bank = Asc2Int(skipSpace(p), &cnt);
    if (cnt == 0) {
        return refuse();
    }
    if (checkBankRange(banks, bank) == 0) {
        reportError(ERR_BANK_OUT_OF_RANGE, l, diag);
        return;
    }
    banks.bank_sel[track - 1] = bank;
}

void enableChip(Song& song, int chip, uint32_t tracks, int& track_num, int count) {
    song.sndgen_flag |= chip;
    song.track_allow_flag |= tracks;
    track_num = count;
}

void applyVelmocDirective(LINE& l, Classification& run) {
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
        return applyOctaveRev(l, song);
    case STATUS_EX_DISKFM:
        return enableChip(song, CHIP_FDS, 0x8000, song.fds_track_num, 1);
    case STATUS_EX_NAMCO106:
        return applyNamco106(l, song, run.diag);
    case STATUS_EFFECT_INCLUDE:
        song.include_flag = 1;
        return;
    case STATUS_SETBANK:
        return applySetBank(l, run.banks, run.diag);
    case STATUS_EX_VRC7:
        return enableChip(song, CHIP_VRC7, 0xFC0, song.vrc7_track_num, 6);
    case STATUS_EX_VRC6:
        return enableChip(song, CHIP_VRC6, 0x7000, song.vrc6_track_num, 3);
    case STATUS_EX_FME7:
        return enableChip(song, CHIP_FME7, 0x3800000, song.fme7_track_num, 3);
    case STATUS_EX_MMC5:
        return enableChip(song, CHIP_MMC5, 0xC000000, song.mmc5_track_num, 3);
    case STATUS_NO_BANKSWITCH:
        run.banks.dont_bankswitch = 1;
        return;
    case STATUS_DPCM_RESTSTOP:
        song.dpcm_reststop = 1;
        return;
    default:
        return;
    }
}

// Whether an "#INCLUDE" at level `include_level` may be read: past the
// level, file or byte limits it is warned about and dropped.
bool mayInclude(LINE& l, int include_level, Source& source, Diagnostics& diag) {
    // Measured without opening it: a pipe is never waited on, and what is not
    // a regular file is refused by the reader with its own message.
    std::error_code ec;
    const char* name = skipSpaceOld(l.str);
    const auto length = std::filesystem::is_regular_file(name, ec)
                            ? std::filesystem::file_size(name, ec)
                            : std::uintmax_t{0};
    const long long size = ec ? 0 : static_cast<long long>(length);
    if (include_level > INCLUDE_NEST_MAX || source.files_included == INCLUDE_FILES_MAX ||
        source.included_bytes + size > INCLUDE_BYTES_MAX) {
        diag.dispWarning(WARN_TOO_MANY_INCLUDES, l.filename, l.line);
        l.status = STATUS_NONE;
        return false;
    }
    source.included_bytes += size;
    return true;
}

void classifyAt(LINE* lines, int include_level, Classification& run);

// An included score is read and classified where it is included.
void applyInclude(LINE& l, int include_level, Classification& run) {
    if (!mayInclude(l, include_level, run.source, run.diag)) {
        return;
    }
    LINE* table = run.rules.readScore(run.source, run.diag, skipSpaceOld(l.str));
    if (table == nullptr) {
        l.status = STATUS_NONE;
        return;
    }
    ++run.source.files_included;
    l.inc_ptr = table;
    classifyAt(table, include_level + 1, run);
}

// A definition's first line: its number, an optional "=", then "{".
void applyDefinitionStart(LINE& l, const DefinitionRule& rule, int& block_open, Diagnostics& diag) {
    int cnt = 0;
    char* p = skipSpace(l.str);
    const int32_t no = Asc2Int(p, &cnt);
    if (cnt == 0 || no < 0 || no > rule.max) {
        diag.dispError(rule.error, l.filename, l.line);
        l.status = STATUS_NONE;
        return;
    }
    l.param = no;
    p = skipSpace(p + cnt);
    if (*p == '=') {
        p = skipSpace(p + 1);
    }
    if (*p != '{') {
        diag.dispError(rule.error, l.filename, l.line);
        l.status = STATUS_NONE;
        return;
    }
    l.str = p;
    block_open = std::strchr(p, '}') == nullptr ? 1 : 0;
}

void applyUnknown(LINE& l, const LINE& prev, Diagnostics& diag) {
    if (isDefinitionStatus(prev.status)) {
        l.status = continuationOf(prev.status);
        return;
    }
    diag.dispError(ERR_COMMAND_NOT_DEFINED, l.filename, l.line);
    l.status = STATUS_NONE;
}

} // namespace

void setTrackLine(LINE& l, uint32_t tracks, char* ptr) {
    if (tracks != 0) {
        l.status = STATUS_TRACK;
        l.param = static_cast<int>(tracks);
        l.str = skipSpace(ptr);
    } else {
        l.status = STATUS_NONE;
        l.param = 0;
        l.str = nullptr;
    }
}

bool readNamco106(LINE& l, Song& song, Diagnostics& diag) {
    int cnt = 0;
    int32_t n = Asc2Int(skipSpace(l.str), &cnt);
    if (cnt == 0 || n < 0 || n > N106_CHANNEL_MAX) {
        diag.dispError(ERR_DEFINITION_WRONG, l.filename, l.line);
        l.status = STATUS_NONE;
        return false;
    }
    if (n == 0) {
        n = 1;
    }
    l.param = n;
    song.n106_track_num = n;
    return true;
}

namespace {

void classifyAt(LINE* lptr, int include_level, Classification& run) {
    if (include_level == 0) {
        run.source.files_included = 0;
        run.source.included_bytes = 0;
    }
    int block_open = 0;
    for (int i = 1; i <= lptr[0].line; ++i) {
        LINE& l = lptr[i];
        const LINE& prev = lptr[i - 1];
        char* ptr = skipSpace(l.str);
        if (isDefinitionStatus(prev.status) && block_open != 0) {
            l.status = continuationOf(prev.status);
            l.param = prev.param;
            l.str = ptr;
            block_open = std::strchr(ptr, '}') == nullptr ? 1 : 0;
            continue;
        }
        if (*ptr == '\0') {
            l.status = STATUS_NONE;
            l.str = ptr;
            continue;
        }
        if (*ptr == '#' || *ptr == '@') {
            classifyKeyword(l, ptr, run.rules.keywords);
        } else if (run.rules.startsTrackLine(*ptr)) {
            run.rules.classifyTrackLine(l, ptr, run);
        } else {
            l.status = STATUS_UNKNOWN;
            l.str = skipSpace(ptr);
        }
        if (l.status == STATUS_UNKNOWN) {
            applyUnknown(l, prev, run.diag);
        } else if (const DefinitionRule* rule = definitionRule(l.status)) {
            applyDefinitionStart(l, *rule, block_open, run.diag);
        } else if (l.status == STATUS_INCLUDE) {
            applyInclude(l, include_level, run);
        } else {
            run.rules.applyDirective(l, run);
        }
    }
}

} // namespace

const LineRules VELMOC_LINES = {
    .keywords = VELMOC_KEYWORDS,
    .startsTrackLine = startsVelmocTrackLine,
    .classifyTrackLine = classifyVelmocTrackLine,
    .applyDirective = applyVelmocDirective,
    .readScore = readMmlFile,
};

void classifyLines(LINE* lines, int include_level, const LineRules& rules, Source& source,
                   Song& song, Banks& banks, Diagnostics& diag) {
    Classification run{rules, source, song, banks, diag};
    classifyAt(lines, include_level, run);
}

} // namespace velmoc
