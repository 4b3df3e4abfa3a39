#include "app/checker.h"

#include "app/text_conversion.h"

#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <tuple>

#include "base/file.h"
#include "base/options.h"
#include "compiler/command.h"
#include "compiler/legacy_command.h"
#include "format/track_layout.h"
#include "pipeline/run.h"
#include "play/playback.h"
#include "source/classifier.h"

namespace velmoc {

namespace {

struct CheckRow {
    Check check;
    const char* name;
};

// The name of every kind of finding, in the order of Check.
constexpr CheckRow CHECKS[] = {
    {Check::COMPILER_ERROR, "error"},
    {Check::COMPILER_WARNING, "warning"},
    {Check::UNDEFINED_ENVELOPE, "undefined-envelope"},
    {Check::UNDEFINED_PITCH_ENVELOPE, "undefined-pitch-envelope"},
    {Check::UNDEFINED_NOTE_ENVELOPE, "undefined-note-envelope"},
    {Check::UNDEFINED_LFO, "undefined-lfo"},
    {Check::UNDEFINED_TONE, "undefined-tone"},
    {Check::UNDEFINED_WAVE, "undefined-wave"},
    {Check::TRACK_WITHOUT_CHIP, "track-without-chip"},
    {Check::QUOTED_INCLUDE, "quoted-include"},
    {Check::UNCLOSED_DRIVER_REPEAT, "unclosed-driver-repeat"},
    {Check::STRAY_LETTER_IN_DEFINITION, "stray-letter-in-definition"},
    {Check::UNUSED_DEFINITION, "unused-definition"},
    {Check::VOLUME_OUT_OF_RANGE, "volume-out-of-range"},
    {Check::OCTAVE_OUT_OF_RANGE, "octave-out-of-range"},
    {Check::LOOP_LENGTHS_DIFFER, "loop-lengths-differ"},
};
static_assert(std::size(CHECKS) == static_cast<size_t>(Check::COUNT));

// A definition kind that a track command (or another definition) uses: its
// table's line status, the name a score gives it, the finding of a use of a
// number not defined (Check::COUNT: none), and whether every use of the
// kind is seen in each program, so that one never used is found.
struct UseKind {
    int status;
    const char* what;   // "volume envelope"
    const char* prefix; // "@V"
    Check undefined;
    bool unused_in_velmoc;
    bool unused_in_legacy; // the legacy program names no FDS or namco106 wave by a command
    const char* unused_hint = "";
};

constexpr UseKind USE_KINDS[] = {
    {STATUS_ENVELOPE, "volume envelope", "@V", Check::UNDEFINED_ENVELOPE, true, true},
    {STATUS_PITCH_ENVELOPE, "pitch envelope", "@EP", Check::UNDEFINED_PITCH_ENVELOPE, true, true},
    {STATUS_NOTE_ENVELOPE, "note envelope", "@EN", Check::UNDEFINED_NOTE_ENVELOPE, true, true},
    {STATUS_LFO, "LFO", "@MP", Check::UNDEFINED_LFO, true, true},
    {STATUS_TONE, "tone envelope", "@", Check::UNDEFINED_TONE, true, true},
    {STATUS_FM_TONE, "FDS wave", "@FM", Check::UNDEFINED_WAVE, true, false},
    {STATUS_N106_TONE, "namco106 wave", "@N", Check::UNDEFINED_WAVE, true, false},
    {STATUS_VRC7_TONE, "VRC7 instrument", "@OP", Check::UNDEFINED_WAVE, true, false},
    {STATUS_HARD_EFFECT, "FDS hardware effect", "@MH", Check::UNDEFINED_WAVE, true, false},
    {STATUS_EFFECT_WAVE, "FDS modulation wave", "@MW", Check::UNDEFINED_WAVE, true, false},
    {STATUS_DPCM, "sample", "@DPCM", Check::COUNT, true, true},
    {STATUS_WTB_TONE, "wavetable tone", "@WT", Check::COUNT, true, false,
     "no command selects a wavetable tone: it is only written to the tone file"},
    {STATUS_XPCM, "XPCM sample", "@XPCM", Check::COUNT, true, false,
     "velmoc reads no @XPCM definition: they are for velmoc-legacy"},
};

// The directive that enables each track letter of velmoc beyond A to F.
struct ChipDirective {
    int first;
    int last;
    const char* directive;
};
constexpr ChipDirective CHIP_DIRECTIVES[] = {
    {FIRST_VRC7, FIRST_VRC7 + 5, "#EX-VRC7"},
    {FIRST_VRC6, FIRST_VRC6 + 2, "#EX-VRC6"},
    {FIRST_FDS, FIRST_FDS, "#EX-DISKFM or #EX-NAMCO106"},
    {FIRST_N106 + 1, FIRST_N106 + 7, "#EX-NAMCO106"},
    {FIRST_FME7, FIRST_FME7 + 2, "#EX-FME7"},
    {FIRST_MMC5, FIRST_MMC5 + 1, "#EX-MMC5"},
};

// The legacy commands the checker follows, as the velmoc commands of the
// same meaning (notes have the same codes in both programs); its other
// commands name no definition, and its "@" writes a duty of its own.
struct CodePair {
    int legacy;
    int velmoc;
};
constexpr CodePair LEGACY_CODES[] = {
    {CODE_ENVELOPE, CMD_ENVELOPE},
    {CODE_REL_ENVELOPE, CMD_REL_ENVELOPE},
    {CODE_LFO, CMD_LFO},
    {CODE_PITCH_ENVELOPE, CMD_PITCH_ENVELOPE},
    {CODE_NOTE_ENVELOPE, CMD_NOTE_ENVELOPE},
    {CODE_DRIVER_REPEAT_START, CMD_DRIVER_REPEAT_START},
    {CODE_DRIVER_REPEAT_END, CMD_DRIVER_REPEAT_END},
    {CODE_TONE_SEQUENCE, CMD_TONE_SEQUENCE},
    {CODE_VOLUME, CMD_VOLUME},
    {CODE_LOOP_POINT, CMD_LOOP_POINT},
    {CODE_REPEAT_START, CMD_REPEAT_START},
    {CODE_REPEAT_END, CMD_REPEAT_END},
};

constexpr int VALUE_OFF_FORM = 255;
// "@" on a chip channel: a wave whose kind the song's chips tell.
constexpr int STATUS_CHIP_TONE = -2;
// An "@MH" row: its count, then delay, frequency, depth and its "@MW".
constexpr int HARD_EFFECT_WAVE_VALUE = 4;
// The note codes below 0 that the driver plays as the codes 13 to 15.
constexpr int LOW_NOTE_CODE_SHIFT = 16;

// The sound source a track drives.
enum class Channel {
    PULSE,
    TRIANGLE,
    NOISE,
    SAMPLES,
    SPARE, // track F: what it drives is the user's driver's choice
    VRC7,
    VRC6_PULSE,
    VRC6_SAW,
    FDS,
    N106,
    FME7,
    MMC5
};

// What "v" sets on a channel (the compiler takes up to 31, in the legacy
// program 63 on track P): the levels of the driver's channels.
enum class VolumeRule {
    LEVEL,   // 0 to the channel's top
    ON_OFF,  // the triangle: 0 silences it, any other volume plays at full level
    NONE,    // the sample channel has no volume
    UNKNOWN, // track F
};
struct ChannelVolume {
    VolumeRule rule;
    int top = 0;
};
constexpr int FOUR_BIT_TOP = 15;
constexpr int VRC6_SAW_TOP = 42; // the saw's rate
constexpr int FDS_GAIN_TOP = 63;
constexpr int FME7_TOP = 31; // 16 to 31 hand the volume to the chip's envelope

ChannelVolume volumeOf(Channel c) {
    switch (c) {
    case Channel::TRIANGLE:
        return {VolumeRule::ON_OFF};
    case Channel::SAMPLES:
        return {VolumeRule::NONE};
    case Channel::SPARE:
        return {VolumeRule::UNKNOWN};
    case Channel::VRC6_SAW:
        return {VolumeRule::LEVEL, VRC6_SAW_TOP};
    case Channel::FDS:
        return {VolumeRule::LEVEL, FDS_GAIN_TOP};
    case Channel::FME7:
        return {VolumeRule::LEVEL, FME7_TOP};
    default:
        return {VolumeRule::LEVEL, FOUR_BIT_TOP};
    }
}

// What differs between the programs in the checker's words: the octaves
// written at the ends of the note range.
struct ProgramFacts {
    int lowest_octave;  // the octave of code 0 as written
    int highest_octave; // the octave of code 143 as written
};
constexpr ProgramFacts VELMOC_FACTS = {2, 10};
constexpr ProgramFacts LEGACY_FACTS = {1, 9};

// A definition used by a track command, or defined.
struct Use {
    int status;
    int number;
    Finding at; // its place
    int track = 0;
};

std::string shiftJisToUtf8(std::string_view text) {
    iconv_t cd = iconv_open("UTF-8", "SHIFT_JIS");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(text);
    }
    std::string out = convertPassingStrayBytes(cd, text);
    iconv_close(cd);
    return out;
}

// Everything one score's check gathers while the run goes on.
class Collector {
  public:
    Collector(const CheckOptions& options, const std::string& score, std::string& console,
              const std::string* text = nullptr, std::string folder = {})
        : options_(options), score_(score), console_(console), text_(text),
          folder_(std::move(folder)) {}

    void report(const Report& r) {
        // The console ends with the report's line: what came before it since
        // the last report is text the run printed without a report.
        const size_t end = console_.size() > 0 ? console_.size() - 1 : 0;
        const size_t start = console_.rfind('\n', end > 0 ? end - 1 : 0);
        const size_t line_start = start == std::string::npos || end == 0 ? 0 : start + 1;
        takeUnplaced(line_start);
        mark_ = console_.size();
        Finding f = placed(r.place);
        f.severity = r.severity;
        f.check = r.severity == Severity::ERROR ? Check::COMPILER_ERROR : Check::COMPILER_WARNING;
        f.message = text(r.text);
        if (r.severity == Severity::ERROR && r.number == ERR_COMMAND_NOT_DEFINED && f.column > 0) {
            f.end_column = f.column + 1; // the compiler passes one byte and reads on
        }
        if (r.severity == Severity::ERROR && r.number == ERR_DPCM_FILE_NOT_FOUND) {
            pointAtQuotedName(f);
        }
        if (r.severity == Severity::ERROR && r.number == ERR_LOOP_DEPTH_NOT_ZERO && f.line == 0) {
            unclosed_at_end_.push_back(findings_.size());
        }
        if (r.severity == Severity::ERROR && r.number == ERR_INVALID_TRACK_HEADER) {
            headers_.push_back(findings_.size());
        }
        findings_.push_back(std::move(f));
    }

    void notice(const Notice& n) {
        switch (n.kind) {
        case NoticeKind::COMMAND:
            return legacy() ? legacyCommand(n) : command(n);
        case NoticeKind::DEFINITION:
            defined_.push_back({n.code, n.value, placed(n.place)});
            return;
        case NoticeKind::INCLUDE_UNREAD:
            return includeUnread(n);
        case NoticeKind::EMPTY_NUMBER:
            return emptyNumber(n);
        case NoticeKind::NOTE_CLAMPED:
            return noteClamped(n);
        case NoticeKind::TRACK_LINE:
            track_lines_.push_back({STATUS_TRACK, n.value, placed(n.place)});
            return;
        case NoticeKind::DEFINITION_LINE:
            // velmoc's definition phase skips the XPCM samples: the
            // classifier alone sees them.
            if (!legacy() && n.code == STATUS_XPCM) {
                defined_.push_back({n.code, n.value, placed(n.place)});
            }
            return;
        }
    }

    void inspect(const Run& run) {
        song_chips_ = run.song.chips;
        allowed_tracks_ = legacy() ? legacyAllowedTracks(run.song.chips) : run.song.allowed_tracks;
        n106_tracks_ = run.song.n106_track_num;
        effectWaveUses(run.defs);
        for (Use& u : uses_) {
            if (u.status == STATUS_CHIP_TONE) {
                u.status = waveStatus(u.track);
            }
            if (!isDefined(run.defs, u.status, u.number)) {
                undefinedUse(u);
            }
        }
        unusedDefinitions();
        unclosedRepeats();
        unclosedLoopHints();
        trackHints();
        tracksNotCompiled(run.tracks);
        volumesOutOfRange();
        loopLengths(run.stats);
    }

    // After the run: what it printed without a report, when it failed.
    void finish(bool failed) {
        if (failed) {
            takeUnplaced(console_.size());
        }
    }

    std::vector<Finding>& findings() { return findings_; }

  private:
    const CheckOptions& options_;
    const std::string& score_;
    std::string& console_;
    size_t mark_ = 0;        // the console text before this has been looked at
    bool first_line_ = true; // the first console line names the files
    std::vector<Finding> findings_;
    std::vector<size_t> headers_;                    // findings of refused track headers
    std::vector<size_t> unclosed_at_end_;            // "[" left open at the score's end
    std::map<int, std::vector<Finding>> open_loops_; // "[" per track
    std::vector<Use> uses_;
    std::vector<Use> defined_;
    std::vector<std::pair<std::string, Finding>> unread_; // includes not read, by name
    std::map<int, std::vector<Finding>> open_repeats_;    // per track
    std::vector<Use> volumes_;                            // every "v"
    std::vector<Use> track_lines_; // track lines, the set of their tracks as the number
    std::set<int> tracks_used_;    // tracks with a command
    std::map<int, Finding> loops_; // each track's first "L"
    int song_chips_ = 0;
    uint32_t allowed_tracks_ = 0;
    int n106_tracks_ = 0;
    std::map<std::string, std::vector<std::string>> files_; // lines of files read again

    const std::string* text_; // the score's text, when the caller holds it
    std::string folder_;      // where the files it names are read from

    // The last line of a failed run, without its line ends.
    std::string closingLine() const {
        const MessagePair& pair = CONSOLE_TEXTS[options_.profile->closing_failure];
        std::string line = options_.language == Language::ENGLISH ? pair.english : pair.japanese;
        std::erase(line, '\n');
        return line;
    }

    std::string text(std::string_view t) const {
        return options_.language == Language::JAPANESE ? shiftJisToUtf8(t) : std::string(t);
    }

    static Finding placed(const SourcePlace& p) {
        Finding f;
        if (p.file != nullptr) {
            f.file = p.file;
            f.line = p.line;
            f.column = p.column;
        }
        return f;
    }

    // The console lines from the mark up to `end`, each an error without a
    // place (a missing "#INCLUDE" file gets the place of its line).
    void takeUnplaced(size_t end) {
        size_t at = mark_;
        while (at < end) {
            size_t stop = console_.find('\n', at);
            if (stop == std::string::npos || stop > end) {
                stop = end;
            }
            std::string line = console_.substr(at, stop - at);
            at = stop + 1;
            if (first_line_) {
                first_line_ = false;
                continue;
            }
            if (!line.empty() && line != closingLine()) {
                findings_.push_back(unplaced(line));
            }
        }
        mark_ = std::max(mark_, end);
    }

    // A file name that starts the line is kept as it is: only the message
    // after it is in the run's language.
    Finding unplaced(const std::string& line) {
        Finding f;
        size_t named = 0;
        for (const auto& [name, at] : unread_) {
            if (line.compare(0, name.size() + 1, name + " ") == 0) {
                f = at;
                named = name.size();
                break;
            }
        }
        if (named == 0 && line.compare(0, score_.size() + 1, score_ + " ") == 0) {
            named = score_.size();
        }
        f.severity = Severity::ERROR;
        f.check = Check::COMPILER_ERROR;
        f.message = line.substr(0, named) + text(std::string_view(line).substr(named));
        return f;
    }

    bool legacy() const { return options_.profile != &VELMOC_PROFILE; }
    const ProgramFacts& facts() const { return legacy() ? LEGACY_FACTS : VELMOC_FACTS; }

    // The legacy tracks a song accepts: P needs both chips, Q to W namco106.
    static uint32_t legacyAllowedTracks(int chips) {
        uint32_t allowed = (1u << LEGACY_BUILTIN_TRACKS) - 1;
        const bool n106 = (chips & CHIP_N106) != 0;
        if (n106 && (chips & CHIP_FDS) != 0) {
            allowed |= 1u << LEGACY_TRACK_P;
        }
        if (n106) {
            allowed |= ((1u << LEGACY_TRACK_COUNT) - 1) & ~((1u << (LEGACY_TRACK_P + 1)) - 1);
        }
        return allowed;
    }

    // The sound source of a track, as the song's chips make it.
    Channel channelOf(int track) const {
        constexpr Channel BUILTIN[BUILTIN_TRACKS] = {Channel::PULSE,    Channel::PULSE,
                                                     Channel::TRIANGLE, Channel::NOISE,
                                                     Channel::SAMPLES,  Channel::SPARE};
        if (track < BUILTIN_TRACKS) {
            return BUILTIN[track];
        }
        if (legacy()) {
            return track == LEGACY_TRACK_P ? Channel::FDS : Channel::N106;
        }
        if (track < FIRST_VRC6) {
            return Channel::VRC7;
        }
        if (track < FIRST_FDS) {
            return track == FIRST_VRC6 + 2 ? Channel::VRC6_SAW : Channel::VRC6_PULSE;
        }
        if (track == FIRST_FDS && (song_chips_ & CHIP_FDS) != 0) {
            return Channel::FDS;
        }
        if (track < FIRST_FME7) {
            return Channel::N106;
        }
        return track < FIRST_MMC5 ? Channel::FME7 : Channel::MMC5;
    }

    void legacyCommand(Notice n) {
        if (isLegacyNote(n.code)) {
            return command(n);
        }
        for (const CodePair& pair : LEGACY_CODES) {
            if (pair.legacy == n.code) {
                n.code = pair.velmoc;
                return command(n);
            }
        }
    }

    void command(const Notice& n) {
        Finding at = placed(n.place);
        at.end_column = n.end_column;
        switch (n.code) {
        case CMD_DRIVER_REPEAT_START:
            at.end_column = at.column + 2;
            open_repeats_[n.track].push_back(at);
            return;
        case CMD_DRIVER_REPEAT_END:
            if (!open_repeats_[n.track].empty()) {
                open_repeats_[n.track].pop_back();
            }
            return;
        case CMD_REPEAT_START:
            at.end_column = at.column + 1;
            open_loops_[n.track].push_back(at);
            return;
        case CMD_REPEAT_END:
            if (!open_loops_[n.track].empty()) {
                open_loops_[n.track].pop_back();
            }
            return;
        default:
            break;
        }
        tracks_used_.insert(n.track);
        if (n.code == CMD_LOOP_POINT && loops_.count(n.track) == 0) {
            loops_[n.track] = at;
        }
        if (n.code == CMD_VOLUME) {
            volumes_.push_back({STATUS_NONE, n.value, at, n.track});
        }
        if (n.track == FIRST_DPCM && n.code >= NOTE_LOWEST && n.code <= CMD_NOTE_MAX) {
            // A note on the sample channel plays the sample of its row.
            const int code = n.code < 0 ? n.code + LOW_NOTE_CODE_SHIFT : n.code;
            uses_.push_back({STATUS_DPCM, sampleRow(code), at, n.track});
        }
        definitionUse(n, at);
    }

    void definitionUse(const Notice& n, const Finding& at) {
        const int status = statusUsed(n);
        if (status != STATUS_NONE && n.value != VALUE_OFF_FORM) {
            uses_.push_back({status, n.value, at, n.track});
        }
    }

    // The definition kind a command names, or STATUS_NONE.
    int statusUsed(const Notice& n) const {
        switch (n.code) {
        case CMD_ENVELOPE:
        case CMD_REL_ENVELOPE:
            return STATUS_ENVELOPE;
        case CMD_PITCH_ENVELOPE:
            return STATUS_PITCH_ENVELOPE;
        case CMD_NOTE_ENVELOPE:
            return STATUS_NOTE_ENVELOPE;
        case CMD_LFO:
            return STATUS_LFO;
        case CMD_TONE_SEQUENCE:
        case CMD_REL_TONE:
            return STATUS_TONE;
        case CMD_TONE:
            return (n.track >= FIRST_FDS && n.track < FIRST_FME7) ||
                           (n.track >= FIRST_VRC7 && n.track < FIRST_VRC6)
                       ? STATUS_CHIP_TONE
                       : STATUS_NONE;
        case CMD_HARD_EFFECT:
            return STATUS_HARD_EFFECT;
        default:
            return STATUS_NONE;
        }
    }

    static bool isDefined(const Definitions& defs, int status, int no) {
        auto row = [no](const auto& table, int rows) {
            return no >= 0 && no < rows && table[no][0] != 0;
        };
        switch (status) {
        case STATUS_ENVELOPE:
            return row(defs.envelope_tbl, SEQ_ROWS);
        case STATUS_PITCH_ENVELOPE:
            return row(defs.pitch_env_tbl, SEQ_ROWS);
        case STATUS_NOTE_ENVELOPE:
            return row(defs.arpeggio_tbl, SEQ_ROWS);
        case STATUS_LFO:
            return row(defs.pitch_mod_tbl, LFO_ROWS);
        case STATUS_TONE:
            return row(defs.tone_tbl, SEQ_ROWS);
        case STATUS_FM_TONE:
            return row(defs.fm_tone_tbl, TONE_ROWS);
        case STATUS_N106_TONE:
            return row(defs.n106_tone_tbl, TONE_ROWS);
        case STATUS_VRC7_TONE:
            return row(defs.vrc7_tone_tbl, TONE_ROWS);
        case STATUS_WTB_TONE:
            return row(defs.wtb_tone_tbl, TONE_ROWS);
        case STATUS_HARD_EFFECT:
            return row(defs.hard_effect_tbl, HARD_EFFECT_ROWS);
        case STATUS_EFFECT_WAVE:
            return row(defs.effect_wave_tbl, EFFECT_WAVE_ROWS);
        case STATUS_DPCM:
            return no >= 0 && no < DPCM_MAX && defs.dpcm_tbl[no].flag != 0;
        default:
            return true;
        }
    }

    static const UseKind* kindOf(int status) {
        for (const UseKind& k : USE_KINDS) {
            if (k.status == status) {
                return &k;
            }
        }
        return nullptr;
    }

    void add(Finding f, Check check, Severity severity, std::string message, std::string hint) {
        if (!options_.enabled[static_cast<int>(check)]) {
            return;
        }
        f.check = check;
        f.severity = severity;
        f.message = std::move(message);
        f.hint = std::move(hint);
        findings_.push_back(std::move(f));
    }

    // "@" on a chip channel selects a wave: the FDS one on P, else namco106's;
    // on the VRC7 an instrument.
    int waveStatus(int track) const {
        switch (channelOf(track)) {
        case Channel::FDS:
            return STATUS_FM_TONE;
        case Channel::N106:
            return (song_chips_ & CHIP_N106) != 0 ? STATUS_N106_TONE : STATUS_NONE;
        case Channel::VRC7:
            return (song_chips_ & CHIP_VRC7) != 0 ? STATUS_VRC7_TONE : STATUS_NONE;
        default:
            return STATUS_NONE;
        }
    }

    // Each "@MH" defined names its modulation wave "@MW" with its fourth
    // value: a use at the "@MH"'s place.
    void effectWaveUses(const Definitions& defs) {
        for (const Use& d : defined_) {
            if (d.status == STATUS_HARD_EFFECT && isDefined(defs, d.status, d.number)) {
                const int wave = defs.hard_effect_tbl[d.number][HARD_EFFECT_WAVE_VALUE];
                uses_.push_back({STATUS_EFFECT_WAVE, wave, d.at, 0});
            }
        }
    }

    void undefinedUse(const Use& u) {
        const UseKind* k = kindOf(u.status);
        if (k == nullptr || k->undefined == Check::COUNT) {
            return;
        }
        const std::string name = k->prefix + std::to_string(u.number);
        add(u.at, k->undefined, Severity::ERROR,
            std::string(k->what) + " " + name + " is not defined",
            "define it, e.g. " + name + " = { ... }");
    }

    void unusedDefinitions() {
        std::set<std::pair<int, int>> used;
        for (const Use& u : uses_) {
            used.insert({u.status, u.number});
        }
        for (const Use& d : defined_) {
            const UseKind* k = kindOf(d.status);
            const bool followed =
                k != nullptr && (legacy() ? k->unused_in_legacy : k->unused_in_velmoc);
            if (followed && used.count({d.status, d.number}) == 0) {
                add(d.at, Check::UNUSED_DEFINITION, Severity::WARNING,
                    std::string(k->what) + " " + k->prefix + std::to_string(d.number) +
                        " is defined but never used",
                    k->unused_hint);
            }
        }
    }

    // Each "v" against its channel: above the channel's top, a level on the
    // triangle (which has none but on and off), any on the sample channel.
    void volumesOutOfRange() {
        for (const Use& v : volumes_) {
            const ChannelVolume cv = volumeOf(channelOf(v.track));
            const std::string volume = std::to_string(v.number);
            if (cv.rule == VolumeRule::LEVEL && v.number > cv.top) {
                add(v.at, Check::VOLUME_OUT_OF_RANGE, Severity::WARNING,
                    "volume " + volume + " is above this channel's maximum " +
                        std::to_string(cv.top),
                    "this chip's volume runs from 0 to " + std::to_string(cv.top));
            } else if (cv.rule == VolumeRule::ON_OFF && v.number != 0 && v.number != FOUR_BIT_TOP) {
                add(v.at, Check::VOLUME_OUT_OF_RANGE, Severity::WARNING,
                    "the triangle has no volume: v" + volume + " plays at full level",
                    "only v0 silences the triangle; any other volume sounds as v15");
            } else if (cv.rule == VolumeRule::NONE) {
                add(v.at, Check::VOLUME_OUT_OF_RANGE, Severity::WARNING,
                    "the sample channel has no volume: v" + volume + " changes nothing",
                    "a sample plays at the level recorded in it");
            }
        }
    }

    // When every track with a command loops, loops of different lengths
    // drift apart: named at the "L" of the first track that differs.
    void loopLengths(const Statistics& stats) {
        if (loops_.size() < 2 || loops_.size() != tracks_used_.size()) {
            return;
        }
        std::string lengths;
        const int first = stats.track_count[loops_.begin()->first][1].frm;
        const Finding* differing = nullptr;
        for (const auto& [track, at] : loops_) {
            const int frames = stats.track_count[track][1].frm;
            if (frames != first && differing == nullptr) {
                differing = &at;
            }
            lengths += (lengths.empty() ? "" : ", ") +
                       std::string(1, options_.profile->tracks.letter(track)) + " " +
                       std::to_string(frames);
        }
        if (differing != nullptr) {
            add(*differing, Check::LOOP_LENGTHS_DIFFER, Severity::WARNING,
                "the loops differ in length (frames: " + lengths + ")",
                "make the loops equally long");
        }
    }

    // The compiler names the score's end for a "[" never closed: the hint
    // names the first one still open.
    void unclosedLoopHints() {
        const Finding* first = nullptr;
        for (const auto& [track, open] : open_loops_) {
            if (!open.empty() && (first == nullptr || open.front().line < first->line)) {
                first = &open.front();
            }
        }
        if (first == nullptr) {
            return;
        }
        for (size_t i : unclosed_at_end_) {
            findings_[i].hint = "the \"[\" of " + first->file + ":" + std::to_string(first->line) +
                                ":" + std::to_string(first->column) + " is never closed by \"]\"";
        }
    }

    void unclosedRepeats() {
        for (auto& [track, open] : open_repeats_) {
            for (const Finding& at : open) {
                add(at, Check::UNCLOSED_DRIVER_REPEAT, Severity::ERROR,
                    "\"|:\" is never closed by \":|\" on this track",
                    "close the repeat with \":|\" (and a count)");
            }
        }
    }

    const std::vector<std::string>& linesOf(const std::string& file) {
        auto found = files_.find(file);
        if (found != files_.end()) {
            return found->second;
        }
        std::vector<std::string>& lines = files_[file];
        std::istringstream held(text_ != nullptr && file == score_ ? *text_ : std::string());
        std::ifstream in;
        if (text_ == nullptr || file != score_) {
            in.open(inputPath(folder_, file.c_str()), std::ios::binary);
        }
        std::istream& from =
            text_ != nullptr && file == score_ ? static_cast<std::istream&>(held) : in;
        for (std::string l; std::getline(from, l);) {
            if (!l.empty() && l.back() == '\r') {
                l.pop_back();
            }
            lines.push_back(l);
        }
        return lines;
    }

    std::string lineText(const Finding& f) {
        const std::vector<std::string>& lines = linesOf(f.file);
        return f.line >= 1 && static_cast<size_t>(f.line) <= lines.size() ? lines[f.line - 1] : "";
    }

    // A sample's file is named between quotes on the line of its definition.
    void pointAtQuotedName(Finding& f) {
        const std::string line = lineText(f);
        const size_t open = line.find('"', f.column > 0 ? static_cast<size_t>(f.column - 1) : 0);
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos) {
            f.column = static_cast<int>(open) + 1;
            f.end_column = static_cast<int>(close) + 2;
        }
    }

    void includeUnread(const Notice& n) {
        Finding at = placed(n.place);
        const std::string name(n.text);
        const size_t col = lineText(at).find(name);
        if (col != std::string::npos) {
            at.column = static_cast<int>(col) + 1;
            at.end_column = at.column + static_cast<int>(name.size());
        }
        unread_.push_back({name, at});
        if (name.size() >= 2 && name.front() == '"') {
            std::string bare = name.substr(1, name.find('"', 1) - 1);
            add(at, Check::QUOTED_INCLUDE, Severity::ERROR,
                "the quotes are read as part of the file name",
                "write it without quotes: #INCLUDE " + bare);
        }
    }

    void noteClamped(const Notice& n) {
        Finding at = placed(n.place);
        at.end_column = at.column + 1;
        const bool below = n.value < n.code;
        const int lowest = facts().lowest_octave;
        add(at, Check::OCTAVE_OUT_OF_RANGE, Severity::WARNING,
            std::string("the note is ") + (below ? "below" : "above") +
                " the driver's range and is played as another note",
            below ? "the lowest notes are o" + std::to_string(lowest - 1) + " a, a+ and b, then o" +
                        std::to_string(lowest) + " c"
                  : "the highest octave is o" + std::to_string(facts().highest_octave));
    }

    void emptyNumber(const Notice& n) {
        Finding at = placed(n.place);
        at.end_column = at.column + 1;
        const std::string letter(1, static_cast<char>(n.code));
        add(at, Check::STRAY_LETTER_IN_DEFINITION, Severity::WARNING,
            "\"" + letter + "\" without digits is read as 0",
            "remove it, or write a number (\"" + letter + "\" starts a hexadecimal one)");
    }

    // A hint for every refused track header: the directive of its chip.
    void trackHints() {
        if (!options_.enabled[static_cast<int>(Check::TRACK_WITHOUT_CHIP)]) {
            return;
        }
        for (size_t i : headers_) {
            Finding& f = findings_[i];
            const std::vector<std::string> needs =
                legacy() ? legacyTrackNeeds(f) : velmocTrackNeeds(f);
            for (const std::string& d : needs) {
                f.hint += (f.hint.empty() ? "" : "; ") + d;
            }
        }
    }

    // velmoc names the line's start: every letter from there on.
    std::vector<std::string> velmocTrackNeeds(const Finding& f) {
        const std::string line = lineText(f);
        std::vector<std::string> needs;
        for (size_t c = f.column > 0 ? f.column - 1 : 0; c < line.size(); ++c) {
            const int trk = VELMOC_TRACKS.indexOf(line[c]);
            if (trk < 0) {
                break;
            }
            if ((allowed_tracks_ >> trk & 1u) != 0) {
                continue;
            }
            for (const ChipDirective& d : CHIP_DIRECTIVES) {
                if (trk >= d.first && trk <= d.last) {
                    std::string name = std::string("track ") + line[c] + " needs " + d.directive;
                    if (d.first == FIRST_N106 + 1) {
                        name += " " + std::to_string(trk - FIRST_N106 + 1);
                    }
                    needs.push_back(name);
                }
            }
        }
        return needs;
    }

    // The legacy program names a letter of no track at the letter, and
    // tracks without their chips at the line's start.
    std::vector<std::string> legacyTrackNeeds(const Finding& f) {
        const std::string line = lineText(f);
        const size_t at = f.column > 0 ? static_cast<size_t>(f.column - 1) : 0;
        const size_t start = line.find_first_not_of(" \t");
        std::vector<std::string> needs;
        for (size_t c = at; c < line.size() && line[c] >= 'A' && line[c] <= 'Z'; ++c) {
            const int trk = LEGACY_TRACKS.indexOf(line[c]);
            const std::string track = std::string("track ") + line[c];
            if (trk < 0 && (c == at || at == start)) {
                needs.push_back("velmoc-legacy has no " + track +
                                " (its tracks are A to F and P to W)");
            } else if (trk >= 0 && at == start && (allowed_tracks_ >> trk & 1u) == 0) {
                needs.push_back(track + (trk == LEGACY_TRACK_P
                                             ? " needs #EX-DISKFM and #EX-NAMCO106"
                                             : " needs #EX-NAMCO106"));
            }
            if (at != start) {
                break;
            }
        }
        return needs;
    }

    // The legacy program accepts the namco106 letters past the song's
    // channels and compiles nothing of them.
    void tracksNotCompiled(const CompiledTracks& compiled) {
        if (!legacy()) {
            return;
        }
        for (const Use& l : track_lines_) {
            const std::string line = lineText(l.at);
            for (int trk = LEGACY_TRACK_P; trk < LEGACY_TRACK_COUNT; ++trk) {
                const char letter = LEGACY_TRACKS.letter(trk);
                const size_t c = line.find(letter, l.at.column > 0 ? l.at.column - 1 : 0);
                if ((l.number >> trk & 1) == 0 || compiled[trk] != 0 || c == std::string::npos) {
                    continue;
                }
                Finding at = l.at;
                at.column = static_cast<int>(c) + 1;
                at.end_column = at.column + 1;
                const int channels = trk - LEGACY_TRACK_P + 1;
                add(at, Check::TRACK_WITHOUT_CHIP, Severity::WARNING,
                    std::string("track ") + letter + " is not compiled: the song has " +
                        std::to_string(n106_tracks_) + " namco106 track" +
                        (n106_tracks_ == 1 ? "" : "s"),
                    "#EX-NAMCO106 " + std::to_string(channels) + " compiles P to " + letter);
            }
        }
    }
};

// Reports of the same text at the same place are one, and so are those of
// the same text that follow each other byte by byte (a run of unknown
// letters): the first names the run.
void mergeAlike(std::vector<Finding>& found, size_t from) {
    std::set<std::tuple<std::string, int, int, int, std::string>> seen;
    std::vector<Finding> kept(found.begin(), found.begin() + static_cast<long>(from));
    for (size_t i = from; i < found.size(); ++i) {
        const Finding& f = found[i];
        if (!seen.insert({f.file, f.line, f.column, static_cast<int>(f.severity), f.message})
                 .second) {
            continue;
        }
        if (kept.size() > from) {
            Finding& last = kept.back();
            if (last.end_column > 0 && last.end_column == f.column && last.file == f.file &&
                last.line == f.line && last.severity == f.severity && last.message == f.message &&
                last.check == f.check) {
                last.end_column = f.end_column;
                continue;
            }
        }
        kept.push_back(f);
    }
    found = std::move(kept);
}

// The findings from `from` on in the order of the files (the score, then
// each file as the run first read it, then any other in the order met),
// their lines and columns; ties keep the run's order. A finding without a
// place goes first, with the score; one that names a file's end, last in
// that file.
void sortByPlace(std::vector<Finding>& found, size_t from, const std::string& score,
                 const InputFiles& read) {
    std::vector<std::string> files{score};
    for (const std::string& name : read.names) {
        files.push_back(name);
    }
    for (size_t i = from; i < found.size(); ++i) {
        files.push_back(found[i].file);
    }
    auto rankOf = [&files](const std::string& file) {
        return file.empty() ? 0 : std::find(files.begin(), files.end(), file) - files.begin();
    };
    auto key = [&rankOf](const Finding& f) {
        const bool at_end = !f.file.empty() && f.line == 0;
        return std::make_tuple(rankOf(f.file), !f.file.empty(), at_end, f.line, f.column);
    };
    std::stable_sort(found.begin() + static_cast<long>(from), found.end(),
                     [&key](const Finding& a, const Finding& b) { return key(a) < key(b); });
}

std::string songFileOf(const std::string& score) {
    std::string path, name, ext;
    splitPath(score, path, name, ext);
    return makePath(path, name, ".h");
}

} // namespace

const char* checkName(Check check) {
    return CHECKS[static_cast<int>(check)].name;
}

Check checkNamed(const std::string& name) {
    for (const CheckRow& row : CHECKS) {
        if (name == row.name) {
            return row.check;
        }
    }
    return Check::COUNT;
}

namespace {

void checkRun(const CheckOptions& options, const std::string& score, const std::string* text,
              const std::string& folder, std::vector<Finding>& findings) {
    Options o;
    o.score_file = score;
    o.song_file = songFileOf(score);
    o.language = options.language;
    o.score_text = text;
    o.input_folder = folder;
    std::string console;
    Writer out(console);
    Collector c(options, score, console, text, folder);
    RunWatch watch;
    watch.report = [&c](const Report& r) { c.report(r); };
    watch.notice = [&c](const Notice& n) { c.notice(n); };
    watch.inspect = [&c](const Run& run) { c.inspect(run); };
    CompileRecord record;
    record.watch = &watch;
    const int status = compile(*options.profile, o, out, Outputs::NOTHING, &record);
    out.flush();
    c.finish(status != 0);
    const size_t from = findings.size();
    for (Finding& f : c.findings()) {
        if (f.severity == Severity::ERROR || options.enabled[static_cast<int>(f.check)]) {
            findings.push_back(std::move(f));
        }
    }
    mergeAlike(findings, from);
    sortByPlace(findings, from, score, record.read);
}

} // namespace

void checkScore(const CheckOptions& options, const std::string& score,
                std::vector<Finding>& findings) {
    checkRun(options, score, nullptr, std::string(), findings);
}

void checkText(const CheckOptions& options, const std::string& score, const std::string& text,
               const std::string& folder, std::vector<Finding>& findings) {
    checkRun(options, score, &text, folder, findings);
}

std::string findingsAsText(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& f : findings) {
        if (f.file.empty()) {
            text += "velmoc-check: ";
        } else {
            text += f.file + ":";
            if (f.line > 0) {
                text += std::to_string(f.line) + ":";
            }
            if (f.line > 0 && f.column > 0) {
                text += std::to_string(f.column) + ":";
            }
            text += " ";
        }
        text += f.severity == Severity::ERROR ? "error: " : "warning: ";
        text += f.message + " [" + checkName(f.check) + "]\n";
        if (!f.hint.empty()) {
            text += "  hint: " + f.hint + "\n";
        }
    }
    return text;
}

std::string findingsAsJson(const std::vector<Finding>& findings) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const Finding& f : findings) {
        nlohmann::ordered_json j;
        const bool placed = !f.file.empty();
        j["file"] = placed ? nlohmann::ordered_json(f.file) : nlohmann::ordered_json(nullptr);
        j["line"] =
            placed && f.line > 0 ? nlohmann::ordered_json(f.line) : nlohmann::ordered_json(nullptr);
        j["column"] =
            f.column > 0 ? nlohmann::ordered_json(f.column) : nlohmann::ordered_json(nullptr);
        j["end_column"] = f.end_column > 0 ? nlohmann::ordered_json(f.end_column)
                                           : nlohmann::ordered_json(nullptr);
        j["severity"] = f.severity == Severity::ERROR ? "error" : "warning";
        j["name"] = checkName(f.check);
        j["message"] = f.message;
        j["hint"] =
            f.hint.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(f.hint);
        all.push_back(std::move(j));
    }
    return all.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace velmoc
