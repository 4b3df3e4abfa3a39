// The line classifier: decides what every score line is (header directive,
// definition, continuation, track line), applies header directives at once and
// reads included scores recursively where they are included, by the rules of
// each program.
#pragma once

#include <array>
#include <cstdint>

#include "base/diagnostics.h"
#include "format/bank.h"
#include "format/track_layout.h"
#include "source/reader.h"
#include "source/scanner.h"

namespace velmoc {

// Line statuses; a further line of a definition carries its definition's
// status with STATUS_CONTINUATION added.
enum LineStatus : int {
    STATUS_UNKNOWN = -1, // passing status while a line is looked at
    STATUS_NONE = 0,
    STATUS_TABLE_HEAD = 1,
    STATUS_TITLE = 2,
    STATUS_COMPOSER = 3,
    STATUS_MAKER = 4,
    STATUS_PROGRAMER = 5,
    STATUS_OCTAVE_REV = 6,
    STATUS_EX_DISKFM = 7,
    STATUS_EX_NAMCO106 = 8,
    STATUS_INCLUDE = 9,
    STATUS_EFFECT_INCLUDE = 11,
    STATUS_SETBANK = 12,
    STATUS_EX_VRC7 = 13,
    STATUS_EX_VRC6 = 14,
    STATUS_EX_FME7 = 15,
    STATUS_EX_MMC5 = 16,
    STATUS_NO_BANKSWITCH = 17,
    STATUS_DPCM_RESTSTOP = 18,
    STATUS_TONE = 33,
    STATUS_ENVELOPE = 34,
    STATUS_LFO = 35,
    STATUS_PITCH_ENVELOPE = 36,
    STATUS_NOTE_ENVELOPE = 37,
    STATUS_DPCM = 38,
    STATUS_FM_TONE = 39,
    STATUS_N106_TONE = 40,
    STATUS_VRC7_TONE = 41,
    STATUS_HARD_EFFECT = 42,
    STATUS_EFFECT_WAVE = 43,
    STATUS_XPCM = 44,
    STATUS_WTB_TONE = 45,
    STATUS_TRACK = 64,
};

constexpr int STATUS_DEFINITION_BIT = 0x20;
constexpr int STATUS_CONTINUATION = INT32_MIN; // bit 31

inline int continuationOf(int status) {
    return status | STATUS_CONTINUATION;
}

// An entry of the keyword table; the empty keyword ends it.
struct Keyword {
    const char* str;
    int status;
};

constexpr int INCLUDE_NEST_MAX = 16; // #INCLUDE is honoured up to this level
// Files a score may include in all, so that a file including itself several
// times cannot multiply its reads level by level without end.
constexpr int INCLUDE_FILES_MAX = 1024;
// Bytes of included text a run reads in all, so that a large score that
// includes itself cannot multiply its reads into gigabytes.
constexpr long long INCLUDE_BYTES_MAX = 64LL * 1024 * 1024;
constexpr int SONG_TEXT_SIZE = 1024;

// What the header directives set for the rest of the run: chips and their
// tracks, the song texts and the switches a score may give itself.
struct Song {
    Song() = default;
    Song(const Song&) = delete; // `programer` points into the record itself
    Song& operator=(const Song&) = delete;

    uint32_t allowed_tracks = 0x3F;
    int chips = 0;
    int dpcm_track_num = 1;
    int fds_track_num = 0;
    int vrc7_track_num = 0;
    int vrc6_track_num = 0;
    int n106_track_num = 0;
    int fme7_track_num = 0;
    int mmc5_track_num = 0;
    bool octave_reversed = false;   // "#OCTAVE-REV": ">" and "<" swap
    bool dpcm_reststop = false;     // "#DPCM-RESTSTOP"
    bool include_song_file = false; // -i or #EFFECT-INCLUDE

    // Song texts of #TITLE, #COMPOSER, #MAKER and #PROGRAMER.
    char song_name[SONG_TEXT_SIZE] = "Song Name";
    char composer[SONG_TEXT_SIZE] = "Artist";
    char maker[SONG_TEXT_SIZE] = "Maker";
    char programer_buf[SONG_TEXT_SIZE] = "";
    const char* programer = nullptr; // set once #PROGRAMER has been seen
};

// A line being classified: its record, a scanner over its text from the
// line's first byte, which moves on as the line is read, and where the line's
// first word (a keyword, a definition's name, track letters) starts, the
// place its reports name.
struct LineReading {
    LineRecord& l;
    char* const text; // the line's first byte
    Scanner scan;
    SourcePlace at;

    // Makes the record's text start at the cursor.
    void textFromCursor() { l.str = text + scan.position(); }
};

struct LineRules;

// The parts of a run that classifying its lines reads and changes.
struct Classification {
    const LineRules& rules;
    Source& source;
    Song& song;
    Banks& banks;
    Diagnostics& diag;
};

// What a program's classifier decides on its own: its keywords, which lines
// are track lines and what they hold, what a header directive does, and how
// an included score is read. The walk over the lines (continuations, blank
// lines, definition first lines, lines nobody knows, includes) is shared by
// both programs.
struct LineRules {
    const Keyword* keywords; // searched in order; the empty keyword ends them
    // Whether a line beginning with `c` is a track line.
    bool (*startsTrackLine)(char c);
    // Sets the status, tracks and text of a track line, whose letters stand
    // at the cursor.
    void (*classifyTrackLine)(LineReading& r, Classification& run);
    // Applies a header directive other than "#INCLUDE" at once; the cursor
    // stands where the record's text starts, after the keyword and its
    // blanks.
    void (*applyDirective)(LineReading& r, Classification& run);
    // Reads a score or an included score into a line table; none when it
    // cannot be read.
    LineRecord* (*readScore)(Source& source, Diagnostics& diag, const char* name);
};

// velmoc's lines: 28 tracks A to Z, a and b, every directive.
extern const LineRules VELMOC_LINES;
// The legacy program's lines: fourteen tracks "ABCDEFPQRSTUVW", its own
// keywords, track lines of upper-case letters with the chip checks of FDS
// and namco106, and the few directives it applies.
extern const LineRules LEGACY_LINES;

// Classifies every line of `lines`, a table at include level
// `include_level` as the reader builds it (every line ended by a NUL), with
// `rules`; the score itself is level 0, which also starts the count of
// included files. Header directives change `song` and `banks` at once;
// included scores are read into `source` and classified where they are
// included.
void classifyLines(LineRecord* lines, int include_level, const LineRules& rules, Source& source,
                   Song& song, Banks& banks, Diagnostics& diag);

// Makes the line a track line of `tracks` whose commands follow the cursor
// (and its blanks and comment), or a line of nothing, without text, when no
// track is left.
void setTrackLine(LineReading& r, uint32_t tracks);

// "#EX-NAMCO106": a channel count of 0 to 8, 0 counting as 1, into `param`
// and `song.n106_track_num`; anything else is reported and the line dropped.
bool readNamco106(LineReading& r, Song& song, Diagnostics& diag);
// The file an "#INCLUDE" line names: the record's text, which starts after
// the keyword's blanks and runs to the line's end.
inline const char* includedName(const LineRecord& l) {
    return l.str;
}
} // namespace velmoc
