// The independent ear: libgme plays the NSF that velmoc-play writes, one
// voice at a time (every other voice muted), against velmoc-play's WAV of
// the same score rendered with that one track. Both are aligned on their
// first onset; then every onset lies within one frame (733.8 samples) of the
// WAV's and every note's fundamental within 5 cents of it. The scores hold
// one chip each (libgme 0.6.3 maps voices wrongly when the FME7 is combined
// with the VRC6 or namco106, and plays no VRC7, FDS or MMC5, nor the FME7's
// noise and envelope); their notes are separated by rests, so that each
// onset rises out of silence. And every example's NSF loads and plays in
// libgme without an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/nsf/nsf_support.h"
#include "tests/play/signal.h"

#ifdef VELMOC_HAVE_LIBGME
#include <gme/gme.h>
#endif

namespace velmoc {
namespace {

using test::fileBytes;
using test::runPlay;
using test::ScratchDir;

constexpr int RATE = 44100;
constexpr double FRAME = 29780.5 * 44100.0 / (21477272.0 / 12.0); // 733.79 samples
constexpr int NOTE_FRAMES = 15;                                   // an eighth note at tempo 120
constexpr double CENTS_MAX = 5.0;
constexpr double SECONDS = 4.5;

#ifdef VELMOC_HAVE_LIBGME

// What libgme made of an NSF file: its error (empty: none), its voices'
// names and the sound (the left channel; the 2A03 and the chips libgme
// plays sound alike on both).
struct Heard {
    std::string error;
    std::vector<std::string> voices;
    std::vector<int16_t> samples;
};

// Plays the first song for `seconds`, with only voice `solo` heard (every
// voice when it is -1). libgme's skipping of a silent start is turned off,
// so that its time runs from INIT.
Heard hear(const std::vector<uint8_t>& file, double seconds, int solo = -1) {
    Heard h;
    Music_Emu* emu = nullptr;
    gme_err_t e = gme_open_data(file.data(), static_cast<long>(file.size()), &emu, RATE);
    if (e != nullptr) {
        h.error = e;
        return h;
    }
    for (int v = 0; v < gme_voice_count(emu); ++v) {
        h.voices.push_back(gme_voice_name(emu, v));
    }
    gme_ignore_silence(emu, 1);
    e = gme_start_track(emu, 0);
    if (e == nullptr && solo >= 0) {
        gme_mute_voices(emu, ~(1 << solo));
    }
    const size_t frames = static_cast<size_t>(seconds * RATE);
    std::vector<short> stereo(2 * 1024);
    while (e == nullptr && h.samples.size() < frames) {
        e = gme_play(emu, static_cast<int>(stereo.size()), stereo.data());
        for (size_t i = 0; i < stereo.size(); i += 2) {
            h.samples.push_back(stereo[i]);
        }
    }
    h.samples.resize(std::min(h.samples.size(), frames));
    if (e != nullptr) {
        h.error = e;
    }
    gme_delete(emu);
    return h;
}

int peak(const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) {
        p = std::max(p, std::abs(static_cast<int>(v)));
    }
    return p;
}

// Where each note starts: the first sample past a third of the sound's
// peak in a sound that rose out of four frames below a tenth of it (the
// kick of the examples falls quiet within itself for less).
std::vector<long> onsets(const std::vector<int16_t>& s) {
    const int p = peak(s);
    const int loud = p / 3, quiet = p / 10;
    const long gap = static_cast<long>(4 * FRAME);
    std::vector<long> at;
    long last_heard = -gap - 1; // the last sample past `quiet`
    bool rising = false;        // a sound rose out of silence and has not yet been loud
    for (long i = 0; i < static_cast<long>(s.size()) && p > 0; ++i) {
        const int v = std::abs(static_cast<int>(s[i]));
        if (v >= quiet) {
            rising = rising || i - last_heard > gap;
            last_heard = i;
        }
        if (rising && v >= loud) {
            at.push_back(i);
            rising = false;
        }
    }
    return at;
}

// The frequency written note `note` (octave × 12 + semitone, o4 a = 57)
// is meant to sound: equal temperament from 440 Hz.
double noteHz(int note) {
    return 440.0 * std::pow(2.0, (note - 57) / 12.0);
}

// The fundamental of the note that starts at `onset`: the strongest
// component near `hz` over the note's steady middle (frames 3 to 12).
double fundamental(const std::vector<int16_t>& s, long onset, double hz) {
    std::vector<double> x;
    const long from = onset + static_cast<long>(3 * FRAME);
    const long to = onset + static_cast<long>(12 * FRAME);
    for (long i = from; i < to && i < static_cast<long>(s.size()); ++i) {
        x.push_back(s[i]);
    }
    return test::peakFrequency(x, hz, hz * 0.03);
}

const char* const NAMES[] = {"c", "c+", "d", "d+", "e", "f", "f+", "g", "g+", "a", "a+", "b"};

// A track line: each note an eighth, with its octave, and an eighth's rest.
std::string trackLine(char track, const std::string& settings, const std::vector<int>& notes) {
    std::string line = std::string(1, track) + " t120 l8 " + settings;
    for (int n : notes) {
        line += " o" + std::to_string(n / 12) + NAMES[n % 12] + " r";
    }
    return line + "\n";
}

// A voice of a score: its track, libgme's voice that plays it (libgme
// 0.6.3 numbers the 2A03's five first, then the VRC6's saw before its
// pulses, the namco106's channels from the one at $40 to the one at $78,
// where the driver's first track plays, and the FME7's three), its
// settings, its notes, and whether it has a pitch to measure.
struct Voice {
    char track;
    int gme_voice;
    std::string settings;
    std::vector<int> notes;
    bool pitched = true;
};

struct ChipScore {
    const char* name;
    std::string head; // directives and definitions
    std::vector<Voice> voices;
};

// Three lines of notes, never a harmonic apart at one time (the same note,
// or 12, 19, 24, 28, 31, 34 or 36 semitones): a voice heard in place of
// another fails the pitch.
const std::vector<int> RISING = {48, 52, 55, 60, 57, 53, 50, 59};
const std::vector<int> LOWER = {44, 46, 49, 51, 42, 47, 45, 39};
const std::vector<int> BASS = {35, 37, 34, 38, 32, 36, 32, 30};
const int HARMONICS[] = {0, 12, 19, 24, 28, 31, 34, 36};

std::vector<ChipScore> chipScores() {
    return {
        {"2A03",
         "@DPCM0 = { \"kick.dmc\" 15 }\n",
         {{'A', 0, "@2 v15", RISING},
          {'B', 1, "@1 v12", LOWER},
          {'C', 2, "", BASS},
          {'D', 3, "v15", RISING, false},
          {'E', 4, "", std::vector<int>(8, 24), false}}},
        {"VRC6",
         "#EX-VRC6\n",
         {{'M', 6, "@3 v15", RISING}, {'N', 7, "@7 v12", LOWER}, {'O', 5, "v30", BASS}}},
        {"namco106",
         "#EX-NAMCO106 2\n"
         "@N0 = { 0, 8 11 13 15 15 13 11 8 7 4 2 0 0 2 4 7 }\n"
         "@N1 = { 1, 8 11 13 15 15 13 11 8 7 4 2 0 0 2 4 7 }\n",
         {{'P', 12, "@0 v15", RISING}, {'Q', 11, "@1 v15", LOWER}}},
        {"FME7",
         "#EX-FME7\n",
         {{'X', 5, "v15", RISING}, {'Y', 6, "v13", LOWER}, {'Z', 7, "v15", BASS}}},
    };
}

std::string scoreOf(const ChipScore& chip) {
    std::string score = "#TITLE Ear " + std::string(chip.name) + "\n" + chip.head;
    for (const Voice& v : chip.voices) {
        score += trackLine(v.track, v.settings, v.notes);
    }
    return score;
}

// The voice's WAV alone, its NSF's voice alone in libgme, compared note
// by note.
void compareVoice(const ScratchDir& dir, const ChipScore& chip, const Voice& v,
                  const std::vector<uint8_t>& nsf) {
    SCOPED_TRACE(std::string(chip.name) + " track " + v.track);
    const std::string wav_name = std::string("track-") + v.track + ".wav";
    const test::ProgramRun r =
        runPlay(dir, std::string("song.mml --tracks ") + v.track + " -o " + wav_name);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<int16_t> wav = test::wavSamples(dir.file(wav_name));
    const Heard gme = hear(nsf, SECONDS, v.gme_voice);
    ASSERT_EQ(gme.error, "");
    const std::vector<long> want = onsets(wav);
    const std::vector<long> got = onsets(gme.samples);
    ASSERT_EQ(want.size(), v.notes.size()) << "the WAV's onsets";
    ASSERT_GE(got.size(), v.notes.size())
        << "libgme's onsets (voice " << v.gme_voice << ", " << gme.voices.at(v.gme_voice) << ")";
    const long shift = got[0] - want[0];
    for (size_t k = 0; k < v.notes.size(); ++k) {
        EXPECT_LE(std::abs(got[k] - shift - want[k]), static_cast<long>(FRAME))
            << "note " << k << ": libgme at " << got[k] - shift << ", the WAV at " << want[k];
        if (!v.pitched) {
            continue;
        }
        const double hz = noteHz(v.notes[k]);
        const double heard = fundamental(gme.samples, got[k], hz);
        const double rendered = fundamental(wav, want[k], hz);
        EXPECT_LE(std::abs(test::cents(heard, rendered)), CENTS_MAX)
            << "note " << k << " (" << v.notes[k] << ", " << hz << " Hz): libgme " << heard
            << " Hz, the WAV " << rendered << " Hz";
        EXPECT_LE(std::abs(test::cents(rendered, hz)), 50.0) << "note " << k;
    }
    // The notes are NOTE_FRAMES apart, twice: the first onsets agree with the
    // score too, not only with each other.
    ASSERT_GE(want.size(), 2u);
    EXPECT_NEAR(static_cast<double>(want[1] - want[0]), 2 * NOTE_FRAMES * FRAME, FRAME);
}

TEST(Ear, NoTwoLinesOfNotesAreAHarmonicApart) {
    const std::vector<int>* lines[] = {&RISING, &LOWER, &BASS};
    for (const std::vector<int>* a : lines) {
        for (const std::vector<int>* b : lines) {
            for (size_t k = 0; a != b && k < a->size(); ++k) {
                for (int h : HARMONICS) {
                    EXPECT_NE((*a)[k] - (*b)[k], h) << "note " << k;
                }
            }
        }
    }
}

TEST(Ear, EachVoiceSoundsInLibgmeAsInTheWav) {
    for (const ChipScore& chip : chipScores()) {
        ScratchDir dir;
        std::filesystem::copy_file(VELMOC_EXAMPLES "/kick.dmc", dir.file("kick.dmc"));
        dir.write("song.mml", scoreOf(chip));
        const test::ProgramRun r = runPlay(dir, "--nsf song.mml");
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<uint8_t> nsf = fileBytes(dir.file("song.nsf"));
        for (const Voice& v : chip.voices) {
            compareVoice(dir, chip, v, nsf);
        }
    }
}

TEST(Ear, EveryExamplesNsfPlaysInLibgme) {
    for (const char* example :
         {"demo", "fds", "vrc6", "vrc7", "namco106", "fme7", "mmc5", "all_chips"}) {
        SCOPED_TRACE(example);
        ScratchDir dir;
        for (const auto& entry : std::filesystem::directory_iterator(VELMOC_EXAMPLES)) {
            std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
        }
        const test::ProgramRun r = runPlay(dir, std::string("--nsf ") + example + ".mml");
        ASSERT_EQ(r.status, 0) << r.output;
        const Heard h = hear(fileBytes(dir.file(std::string(example) + ".nsf")), 3.0);
        EXPECT_EQ(h.error, "");
        EXPECT_EQ(h.samples.size(), static_cast<size_t>(3 * RATE));
        // libgme plays no VRC7: that example alone is silent there.
        if (std::string(example) != "vrc7") {
            EXPECT_GT(peak(h.samples), 1000);
        }
    }
}

#else

TEST(Ear, EachVoiceSoundsInLibgmeAsInTheWav) {
    GTEST_SKIP() << "libgme is not installed (Debian: libgme-dev)";
}

TEST(Ear, EveryExamplesNsfPlaysInLibgme) {
    GTEST_SKIP() << "libgme is not installed (Debian: libgme-dev)";
}

#endif

} // namespace
} // namespace velmoc
