#include "source/classifier.h"

#include <cstring>
#include <filesystem>

#include "source/strings.h"

namespace velmoc {

// Searched in order: the first keyword that is a prefix of the line wins, so
// longer keywords stand before their prefixes ("@DPCM" before "@").
const HEAD head[] = {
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

// The rules of velmoc's lines, with the parts of the run that classifying
// them reads and changes.
class Classifier : public LineRules {
  public:
    Classifier(Source& source, Song& song, Banks& banks, Diagnostics& diag)
        : source(source), song(song), banks(banks), diag(diag) {}

    const HEAD* keywords() const override { return head; }
    bool startsTrackLine(char c) const override { return VELMOC_TRACKS.indexOf(c) >= 0; }
    void trackLine(LINE& l, char* ptr) override { classifyTrackLine(l, ptr); }
    void directive(LINE& l, int inc_nest) override { applyDirective(l, inc_nest); }

  private:
    Source& source;
    Song& song;
    Banks& banks;
    Diagnostics& diag;

    void reportError(int no, const LINE& l) { diag.dispError(no, l.filename, l.line); }

    // Collects consecutive track letters; every track no chip has enabled is
    // reported once and dropped.
    void classifyTrackLine(LINE& l, char* ptr) {
        uint32_t tracks = 0;
        for (int trk; (trk = VELMOC_TRACKS.indexOf(*ptr)) >= 0; ++ptr) {
            tracks |= 1u << trk;
        }
        for (uint32_t refused = tracks & ~song.track_allow_flag; refused != 0;
             refused &= refused - 1) {
            reportError(ERR_INVALID_TRACK_HEADER, l);
        }
        setTrackLine(l, tracks & song.track_allow_flag, ptr);
    }

    void applyOctaveRev(const LINE& l) {
        int cnt = 0;
        const int32_t value = Asc2Int(skipSpace(l.str), &cnt);
        song.octave_flag = cnt != 0 && value == 0 ? 0 : 1;
    }

    void applyNamco106(LINE& l) {
        if (!readNamco106(l, song, diag)) {
            return;
        }
        song.sndgen_flag |= CHIP_N106;
        for (int trk = N106_FIRST_TRACK; trk < N106_FIRST_TRACK + song.n106_track_num; ++trk) {
            song.track_allow_flag |= 1u << trk;
        }
    }

    void applyInclude(LINE& l, int inc_nest) {
        if (!mayInclude(l, inc_nest, source, diag)) {
            return;
        }
        LINE* table = readMmlFile(source, diag, skipSpaceOld(l.str));
        if (table == nullptr) {
            l.status = STATUS_NONE;
            return;
        }
        ++source.files_included;
        l.inc_ptr = table;
        getLineStatus(table, inc_nest + 1, source, song, banks, diag);
    }

    void applySetBank(LINE& l) {
        auto refuse = [this, &l]() {
            reportError(ERR_DEFINITION_WRONG, l);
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
            reportError(ERR_BANK_OUT_OF_RANGE, l);
            return;
        }
        banks.bank_sel[track - 1] = bank;
    }

    void enableChip(int chip, uint32_t tracks, int& track_num, int count) {
        song.sndgen_flag |= chip;
        song.track_allow_flag |= tracks;
        track_num = count;
    }

    void applyDirective(LINE& l, int inc_nest) {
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
            return applyOctaveRev(l);
        case STATUS_EX_DISKFM:
            return enableChip(CHIP_FDS, 0x8000, song.fds_track_num, 1);
        case STATUS_EX_NAMCO106:
            return applyNamco106(l);
        case STATUS_INCLUDE:
            return applyInclude(l, inc_nest);
        case STATUS_EFFECT_INCLUDE:
            song.include_flag = 1;
            return;
        case STATUS_SETBANK:
            return applySetBank(l);
        case STATUS_EX_VRC7:
            return enableChip(CHIP_VRC7, 0xFC0, song.vrc7_track_num, 6);
        case STATUS_EX_VRC6:
            return enableChip(CHIP_VRC6, 0x7000, song.vrc6_track_num, 3);
        case STATUS_EX_FME7:
            return enableChip(CHIP_FME7, 0x3800000, song.fme7_track_num, 3);
        case STATUS_EX_MMC5:
            return enableChip(CHIP_MMC5, 0xC000000, song.mmc5_track_num, 3);
        case STATUS_NO_BANKSWITCH:
            banks.dont_bankswitch = 1;
            return;
        case STATUS_DPCM_RESTSTOP:
            song.dpcm_reststop = 1;
            return;
        default:
            return;
        }
    }
};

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

bool mayInclude(LINE& l, int inc_nest, Source& source, Diagnostics& diag) {
    // Measured without opening it: a pipe is never waited on, and what is not
    // a regular file is refused by the reader with its own message.
    std::error_code ec;
    const char* name = skipSpaceOld(l.str);
    const auto length = std::filesystem::is_regular_file(name, ec)
                            ? std::filesystem::file_size(name, ec)
                            : std::uintmax_t{0};
    const long long size = ec ? 0 : static_cast<long long>(length);
    if (inc_nest > INCLUDE_NEST_MAX || source.files_included == INCLUDE_FILES_MAX ||
        source.included_bytes + size > INCLUDE_BYTES_MAX) {
        diag.dispWarning(WARN_TOO_MANY_INCLUDES, l.filename, l.line);
        l.status = STATUS_NONE;
        return false;
    }
    source.included_bytes += size;
    return true;
}

void classifyLines(LINE* lptr, int inc_nest, LineRules& rules, Source& source, Diagnostics& diag) {
    if (inc_nest == 0) {
        source.files_included = 0;
        source.included_bytes = 0;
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
            classifyKeyword(l, ptr, rules.keywords());
        } else if (rules.startsTrackLine(*ptr)) {
            rules.trackLine(l, ptr);
        } else {
            l.status = STATUS_UNKNOWN;
            l.str = skipSpace(ptr);
        }
        if (l.status == STATUS_UNKNOWN) {
            applyUnknown(l, prev, diag);
        } else if (const DefinitionRule* rule = definitionRule(l.status)) {
            applyDefinitionStart(l, *rule, block_open, diag);
        } else {
            rules.directive(l, inc_nest);
        }
    }
}

void getLineStatus(LINE* lptr, int inc_nest, Source& source, Song& song, Banks& banks,
                   Diagnostics& diag) {
    Classifier rules(source, song, banks, diag);
    classifyLines(lptr, inc_nest, rules, source, diag);
}

} // namespace velmoc
