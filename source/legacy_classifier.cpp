// The lines of the legacy program: its keywords, its track lines of
// upper-case letters with the chip checks of FDS and namco106, and the few
// header directives it applies.
#include "source/classifier.h"

#include "source/legacy_reader.h"

namespace velmoc {

namespace {

// Searched in order, the first keyword that is a prefix of the line winning.
// The wavetable and XPCM tones share velmoc's statuses, so that both programs
// read them with the same definition rules.
const Keyword LEGACY_KEYWORDS[] = {
    {"#TITLE", STATUS_TITLE},
    {"#COMPOSER", STATUS_COMPOSER},
    {"#MAKER", STATUS_MAKER},
    {"#PROGRAMER", STATUS_PROGRAMER},
    {"#OCTAVE-REV", STATUS_OCTAVE_REV},
    {"#INCLUDE", STATUS_INCLUDE},
    {"#EX-DISKFM", STATUS_EX_DISKFM},
    {"#EX-NAMCO106", STATUS_EX_NAMCO106},
    {"#EFFECT-INCLUDE", STATUS_EFFECT_INCLUDE},
    {"@DPCM", STATUS_DPCM},
    {"@XPCM", STATUS_XPCM},
    {"@MP", STATUS_LFO},
    {"@EN", STATUS_NOTE_ENVELOPE},
    {"@EP", STATUS_PITCH_ENVELOPE},
    {"@FM", STATUS_FM_TONE},
    {"@N", STATUS_N106_TONE},
    {"@WT", STATUS_WTB_TONE},
    {"@V", STATUS_ENVELOPE},
    {"@", STATUS_TONE},
    {"", STATUS_UNKNOWN},
};

constexpr uint32_t TRACK_P_BIT = 1u << LEGACY_TRACK_P;
constexpr uint32_t TRACKS_P_TO_W = 0xFFu << LEGACY_TRACK_P;

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool startsLegacyTrackLine(char c) {
    return isUpper(c);
}

// Every upper-case letter is read as a track letter (one that names no
// track is reported at its place); FDS and namco106 tracks need their
// chips.
void classifyLegacyTrackLine(LineReading& r, Classification& run) {
    auto reportError = [&run](const SourcePlace& at) {
        run.diag.reportError(ERR_INVALID_TRACK_HEADER, at);
    };
    uint32_t tracks = 0;
    for (; isUpper(r.scan.peek()); r.scan.advance()) {
        const int trk = LEGACY_TRACKS.indexOf(r.scan.peek());
        if (trk < 0) {
            reportError(r.scan.place());
        } else {
            tracks |= 1u << trk;
        }
    }
    if ((tracks & TRACK_P_BIT) != 0 && (run.song.chips & CHIP_FDS) == 0) {
        reportError(r.at);
        tracks &= ~TRACK_P_BIT;
    }
    if ((tracks & TRACKS_P_TO_W) != 0 && (run.song.chips & CHIP_N106) == 0) {
        reportError(r.at);
        tracks &= ~TRACKS_P_TO_W;
    }
    setTrackLine(r, tracks);
}

// The song texts and the octave check are read from the table later.
void applyLegacyDirective(LineReading& r, Classification& run) {
    switch (r.l.status) {
    case STATUS_EX_DISKFM:
        run.song.chips |= CHIP_FDS;
        return;
    case STATUS_EX_NAMCO106:
        if (readNamco106(r, run.song, run.diag)) {
            run.song.chips |= CHIP_N106;
        }
        return;
    case STATUS_EFFECT_INCLUDE:
        run.song.include_song_file = true;
        return;
    default:
        return;
    }
}

} // namespace

const LineRules LEGACY_LINES = {
    .keywords = LEGACY_KEYWORDS,
    .startsTrackLine = startsLegacyTrackLine,
    .classifyTrackLine = classifyLegacyTrackLine,
    .applyDirective = applyLegacyDirective,
    .readScore = readLegacyScore,
};

} // namespace velmoc
