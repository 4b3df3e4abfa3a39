#include "source/legacy_classifier.h"

#include "source/legacy_reader.h"

namespace velmoc::legacy {

constexpr char str_track[] = "ABCDEFPQRSTUVW";

namespace {

constexpr TrackLetterTable track_letters(str_track);

} // namespace

int trackIndex(char c) {
    return track_letters[c];
}

namespace {

// Searched in order, the first keyword that is a prefix of the line winning.
// The wavetable and XPCM tones share velmoc's statuses, so that both programs
// read them with the same definition rules.
const HEAD head[] = {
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

constexpr uint32_t TRACK_P_BIT = 1u << TRACK_P;
constexpr uint32_t TRACKS_P_TO_W = 0xFFu << TRACK_P;

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

class LegacyRules : public LineRules {
  public:
    LegacyRules(Source& source, Song& song, Diagnostics& diag)
        : source_(source), song_(song), diag_(diag) {}

    const HEAD* keywords() const override { return head; }
    bool startsTrackLine(char c) const override { return isUpper(c); }

    // Every upper-case letter is read as a track letter (one that names no
    // track is reported at its place); FDS and namco106 tracks need their
    // chips.
    void trackLine(LineReading& r) override {
        uint32_t tracks = 0;
        for (; isUpper(r.scan.peek()); r.scan.advance()) {
            const int trk = trackIndex(r.scan.peek());
            if (trk < 0) {
                reportError(r.scan.place());
            } else {
                tracks |= 1u << trk;
            }
        }
        if ((tracks & TRACK_P_BIT) != 0 && (song_.sndgen_flag & CHIP_FDS) == 0) {
            reportError(r.at);
            tracks &= ~TRACK_P_BIT;
        }
        if ((tracks & TRACKS_P_TO_W) != 0 && (song_.sndgen_flag & CHIP_N106) == 0) {
            reportError(r.at);
            tracks &= ~TRACKS_P_TO_W;
        }
        setTrackLine(r, tracks);
    }

    // The song texts and the octave check are read from the table later.
    void directive(LineReading& r, int inc_nest) override {
        switch (r.l.status) {
        case STATUS_EX_DISKFM:
            song_.sndgen_flag |= CHIP_FDS;
            return;
        case STATUS_EX_NAMCO106:
            if (readNamco106(r, song_, diag_)) {
                song_.sndgen_flag |= CHIP_N106;
            }
            return;
        case STATUS_EFFECT_INCLUDE:
            song_.include_flag = 1;
            return;
        case STATUS_INCLUDE:
            return include(r, inc_nest);
        default:
            return;
        }
    }

  private:
    void reportError(const SourcePlace& at) { diag_.dispError(ERR_INVALID_TRACK_HEADER, at); }

    void include(LineReading& r, int inc_nest) {
        if (!mayInclude(r, inc_nest, source_, diag_)) {
            return;
        }
        LINE* table = legacy::readMmlFile(source_, diag_, includedName(r.l));
        if (table == nullptr) {
            r.l.status = STATUS_NONE;
            return;
        }
        ++source_.files_included;
        r.l.inc_ptr = table;
        legacy::getLineStatus(table, inc_nest + 1, source_, song_, diag_);
    }

    Source& source_;
    Song& song_;
    Diagnostics& diag_;
};

} // namespace

void getLineStatus(LINE* lptr, int inc_nest, Source& source, Song& song, Diagnostics& diag) {
    LegacyRules rules(source, song, diag);
    classifyLines(lptr, inc_nest, rules, source, diag);
}

} // namespace velmoc::legacy
