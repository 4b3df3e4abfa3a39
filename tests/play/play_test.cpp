// velmoc-play measured by what it sounds like. Every expected number comes
// from the timing and mixing rules: at tempo 120 a quarter note is 48 counts
// of 0.625 frames, 30 frames; a frame is 44100 / 60 = 735 samples; written
// octave 4 a is 440 Hz; each of the n channels played reaches at most
// 32767 / n, so a full-volume pulse with the five built-in channels A to E
// peaks at 6553.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "play/asm_image.h"
#include "play/chip_voices.h"
#include "play/playback.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using test::ScratchDir;

constexpr int FRAME = 735;
constexpr int QUARTER = 30; // frames of a quarter note at tempo 120
constexpr int FIVE_CHANNEL_PEAK = 32767 / 5;

struct Wav {
    bool valid = false;
    std::vector<int16_t> samples;
};

std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) {
        v = (v << 8) | static_cast<uint8_t>(s[at + k]);
    }
    return v;
}

// A 44.1 kHz 16-bit mono PCM file with its sizes right.
Wav readWav(const std::string& name) {
    Wav w;
    const std::string s = slurp(name);
    if (s.size() < 44 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 8, "WAVEfmt ") != 0 ||
        s.compare(36, 4, "data") != 0 || le(s, 4, 4) != s.size() - 8 || le(s, 16, 4) != 16 ||
        le(s, 20, 2) != 1 || le(s, 22, 2) != 1 || le(s, 24, 4) != 44100 || le(s, 28, 4) != 88200 ||
        le(s, 32, 2) != 2 || le(s, 34, 2) != 16 || le(s, 40, 4) != s.size() - 44) {
        return w;
    }
    w.valid = true;
    for (size_t i = 44; i + 1 < s.size(); i += 2) {
        w.samples.push_back(static_cast<int16_t>(le(s, i, 2)));
    }
    return w;
}

struct PlayRun {
    int status = -1;
    std::string output;
    Wav wav;
};

// Writes `score` as song.mml in the scratch folder and runs velmoc-play there.
PlayRun play(const ScratchDir& dir, const std::string& score, const std::string& options = "") {
    dir.write("song.mml", score);
    const std::string cmd = "cd '" + dir.path().string() + "' && '" VELMOC_PLAY "' " + options +
                            " song.mml > out.txt 2>&1";
    PlayRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.output = slurp(dir.file("out.txt"));
    const std::string wav = dir.file("song.wav");
    if (std::filesystem::exists(wav)) {
        r.wav = readWav(wav);
    }
    return r;
}

// Samples [from, to) of `s`, clipped to its size.
std::vector<int16_t> span(const std::vector<int16_t>& s, long from, long to) {
    from = std::max(0L, std::min<long>(from, static_cast<long>(s.size())));
    to = std::max(from, std::min<long>(to, static_cast<long>(s.size())));
    return std::vector<int16_t>(s.begin() + from, s.begin() + to);
}

int peak(const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) {
        p = std::max(p, std::abs(static_cast<int>(v)));
    }
    return p;
}

int framePeak(const std::vector<int16_t>& s, int frame) {
    return peak(span(s, static_cast<long>(frame) * FRAME, static_cast<long>(frame + 1) * FRAME));
}

// Rising zero crossings, as sample positions.
std::vector<double> risingCrossings(const std::vector<int16_t>& s) {
    std::vector<double> at;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            at.push_back(static_cast<double>(i));
        }
    }
    return at;
}

// The fundamental from the mean distance between rising zero crossings.
double frequency(const std::vector<int16_t>& s) {
    const std::vector<double> at = risingCrossings(s);
    if (at.size() < 3) {
        return 0.0;
    }
    return 44100.0 * static_cast<double>(at.size() - 1) / (at.back() - at.front());
}

// How many samples from the start are not silent, up to the first run of a
// whole silent frame.
long soundingSamples(const std::vector<int16_t>& s) {
    long last = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != 0) {
            last = static_cast<long>(i);
        } else if (static_cast<long>(i) - last > FRAME) {
            break;
        }
    }
    return last + 1;
}

TEST(PlayTone, WrittenOctaveFourAIs440HzForThirtyFrames) {
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.wav.valid);
    // No loop point: the song ends with its only note.
    EXPECT_EQ(r.wav.samples.size(), static_cast<size_t>(QUARTER * FRAME));
    EXPECT_NEAR(frequency(r.wav.samples), 440.0, 4.4);
    EXPECT_NEAR(soundingSamples(r.wav.samples), QUARTER * FRAME, FRAME);
    EXPECT_EQ(peak(r.wav.samples), FIVE_CHANNEL_PEAK);
}

TEST(PlayTone, OctaveFiveAIs880Hz) {
    ScratchDir dir;
    const PlayRun r = play(dir, "A o5 a\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.wav.valid);
    EXPECT_NEAR(frequency(r.wav.samples), 880.0, 8.8);
}

TEST(PlayTone, NotesAcrossTheScaleKeepTheirPitch) {
    // Equal temperament from a = 440 Hz: c of written octave 4 lies nine
    // semitones below, e of octave 3 seventeen below, c of octave 6 fifteen above.
    const struct {
        const char* note;
        double hz;
    } cases[] = {{"o4 c", 440.0 * std::pow(2.0, -9 / 12.0)},
                 {"o3 e", 440.0 * std::pow(2.0, -17 / 12.0)},
                 {"o6 c", 440.0 * std::pow(2.0, 15 / 12.0)},
                 {"o4 a+", 440.0 * std::pow(2.0, 1 / 12.0)}};
    for (const auto& c : cases) {
        ScratchDir dir;
        const PlayRun r = play(dir, std::string("A ") + c.note + "1\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NEAR(frequency(r.wav.samples), c.hz, c.hz / 100.0) << c.note;
    }
}

TEST(PlayTone, PitchEffectsMoveThePitch) {
    // 440 Hz is the pulse period 1789773 / (16 * 440) - 1 = 253.23; pitch
    // envelopes and detune add to that period (a positive value lowers the
    // pitch), note envelopes add semitones. The first frame carries the first
    // value, the later frames the value held after the loop point.
    const double period = 1789773.0 / (16 * 440.0) - 1;
    const auto hz = [period](double offset) { return 1789773.0 / (16 * (period + offset + 1)); };
    const struct {
        const char* score;
        double first, later;
    } cases[] = {
        {"@EP0 = { 10 | 0 }\nA EP0 o4 a4\n", hz(10), 440.0},
        {"@EP0 = { -10 | 0 }\nA EP0 o4 a4\n", hz(-10), 440.0},
        {"@EN0 = { 12 | 0 }\nA EN0 o4 a4\n", 880.0, 440.0},
        {"@EN0 = { -12 | 0 }\nA EN0 o4 a4\n", 220.0, 440.0},
        {"A D5 o4 a4\n", hz(5), hz(5)},
        {"A D-5 o4 a4\n", hz(-5), hz(-5)},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const PlayRun r = play(dir, c.score, "--tracks A");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NEAR(frequency(span(r.wav.samples, 0, FRAME)), c.first, c.first / 200) << c.score;
        EXPECT_NEAR(frequency(span(r.wav.samples, 2 * FRAME, 20 * FRAME)), c.later, c.later / 200)
            << c.score;
    }
}

TEST(PlayTone, AnLfoWaitsItsDelayThenSwings) {
    // "@MP0 = { 10 4 6 }": 10 frames at the note's own pitch, then a swing of
    // 6 period steps each way, a quarter of it in 4 frames.
    ScratchDir dir;
    const PlayRun r = play(dir, "@MP0 = { 10 4 6 }\nA MP0 o4 a1\n", "--tracks A");
    ASSERT_EQ(r.status, 0) << r.output;
    const double period = 1789773.0 / (16 * 440.0) - 1;
    EXPECT_NEAR(frequency(span(r.wav.samples, 0, 10 * FRAME)), 440.0, 1.0);
    // Frame 14 lies at the top of the swing, 6 steps lower; frame 22 at the bottom.
    EXPECT_NEAR(frequency(span(r.wav.samples, 14 * FRAME, 15 * FRAME)),
                1789773.0 / (16 * (period + 6 + 1)), 2.0);
    EXPECT_NEAR(frequency(span(r.wav.samples, 22 * FRAME, 23 * FRAME)),
                1789773.0 / (16 * (period - 6 + 1)), 2.0);
}

TEST(PlayVolume, EnvelopeStepsTheAmplitudeFrameByFrame) {
    // Volumes 15, 10, 5, then 0 held: peaks 6553 * 15/15, * 10/15, * 5/15, 0.
    ScratchDir dir;
    const PlayRun r = play(dir, "@V0 = { 15 10 5 | 0 }\nA @v0 o4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.wav.valid);
    EXPECT_EQ(framePeak(r.wav.samples, 0), FIVE_CHANNEL_PEAK);
    EXPECT_NEAR(framePeak(r.wav.samples, 1), 32767.0 / 5 * 10 / 15, 1.0);
    EXPECT_NEAR(framePeak(r.wav.samples, 2), 32767.0 / 5 * 5 / 15, 1.0);
    for (int f = 3; f < QUARTER; ++f) {
        EXPECT_EQ(framePeak(r.wav.samples, f), 0) << "frame " << f;
    }
}

TEST(PlayVolume, DirectVolumeScalesTheLevel) {
    // "v5" on a pulse: 5/15 of the channel's peak.
    ScratchDir dir;
    const PlayRun r = play(dir, "A v5 o4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NEAR(peak(r.wav.samples), 32767.0 / 5 * 5 / 15, 1.0);
}

TEST(PlayVolume, TheReleaseEnvelopeTakesOverAfterTheGate) {
    // q4 halves the 30 frames: 15 frames at volume 15, then the release
    // envelope's 5 while the note goes on sounding.
    ScratchDir dir;
    const PlayRun r = play(dir, "@V0 = { 15 }\n@V1 = { 5 }\nA @v0 @vr1 q4 o4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.wav.samples.size(), static_cast<size_t>(QUARTER * FRAME));
    for (int f = 0; f < QUARTER; ++f) {
        EXPECT_NEAR(framePeak(r.wav.samples, f), f < 15 ? 6553.4 : 6553.4 * 5 / 15, 1.0)
            << "frame " << f;
    }
}

// The share of samples above zero: a pulse's duty.
double positiveShare(const std::vector<int16_t>& s) {
    size_t n = 0;
    for (int16_t v : s) {
        n += v > 0 ? 1 : 0;
    }
    return s.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(s.size());
}

TEST(PlayTone, TonesSetThePulsesDuty) {
    // "@0" to "@3": 12.5, 25, 50 and 75 per cent.
    const double duties[] = {0.125, 0.25, 0.5, 0.75};
    for (int t = 0; t < 4; ++t) {
        ScratchDir dir;
        const PlayRun r = play(dir, "A @" + std::to_string(t) + " o4 a4\n", "--tracks A");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NEAR(positiveShare(r.wav.samples), duties[t], 0.01) << t;
    }
}

TEST(PlayTone, ADutyEnvelopeStepsFrameByFrame) {
    // "@@0" with the values 3, 1 and then 0 held: 75, 25, then 12.5 per cent.
    ScratchDir dir;
    const PlayRun r = play(dir, "@0 = { 3 1 | 0 }\nA @@0 o4 a4\n", "--tracks A");
    ASSERT_EQ(r.status, 0) << r.output;
    const double expected[] = {0.75, 0.25, 0.125, 0.125, 0.125};
    for (int f = 0; f < 5; ++f) {
        EXPECT_NEAR(positiveShare(span(r.wav.samples, f * FRAME, (f + 1) * FRAME)), expected[f],
                    0.02)
            << "frame " << f;
    }
}

TEST(PlayVolume, TrackPKeepsItsOwnVolumeForms) {
    // On the FDS track "@v" numbers start at $c0, "EH" (a hardware envelope,
    // heard at full level) lies below $80 and "v" is direct; the channel's
    // top volume is 32. Alone, volume 30 peaks at 32767 * 30 / 32 = 30719.
    ScratchDir dir;
    const PlayRun r =
        play(dir, "#EX-DISKFM\n@V0 = { 30 20 | 10 }\nP @v0 o4 a4 EH1,5 a4 @v0 a4 v31 a4\n",
             "--tracks P");
    ASSERT_EQ(r.status, 0) << r.output;
    const struct {
        int frame, peak;
    } cases[] = {{0, 30719},  {1, 20479},  {2, 10240},  {29, 10240}, {30, 32767},
                 {59, 32767}, {60, 30719}, {61, 20479}, {62, 10240}, {90, 31743}};
    for (const auto& c : cases) {
        EXPECT_EQ(framePeak(r.wav.samples, c.frame), c.peak) << "frame " << c.frame;
    }
}

TEST(PlayRest, ARestIsSilence) {
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4 r4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.wav.samples.size(), static_cast<size_t>(3 * QUARTER * FRAME));
    EXPECT_EQ(peak(span(r.wav.samples, QUARTER * FRAME, 2 * QUARTER * FRAME)), 0);
    EXPECT_EQ(peak(span(r.wav.samples, 0, QUARTER * FRAME)), FIVE_CHANNEL_PEAK);
    EXPECT_EQ(peak(span(r.wav.samples, 2 * QUARTER * FRAME, 3 * QUARTER * FRAME)),
              FIVE_CHANNEL_PEAK);
}

// Frames of the looped part's burst: the loop point follows a quarter note,
// and the loop is an eighth note (15 frames) of a, then an eighth rest.
int burstsBefore(const std::vector<int16_t>& s, int frames) {
    int bursts = 0;
    bool in = false;
    for (int f = QUARTER; f < frames; ++f) {
        const bool loud = framePeak(s, f) == FIVE_CHANNEL_PEAK;
        bursts += loud && !in ? 1 : 0;
        in = loud;
    }
    return bursts;
}

TEST(PlayLoop, TheLoopedPartRepeatsTheGivenNumberOfTimesThenFades) {
    const char* score = "A o4 a4 L o5 a8 r8\n";
    const struct {
        const char* options;
        int passes;
    } cases[] = {{"", 2}, {"--loops 0", 1}, {"--loops 2", 3}, {"--loops=4", 5}};
    for (const auto& c : cases) {
        ScratchDir dir;
        const PlayRun r = play(dir, score, c.options);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.wav.valid);
        // The quarter, the passes of 30 frames, then two seconds of fading.
        const int end = QUARTER + c.passes * QUARTER;
        EXPECT_EQ(r.wav.samples.size(), static_cast<size_t>((end + 120) * FRAME)) << c.options;
        EXPECT_EQ(burstsBefore(r.wav.samples, end), c.passes) << c.options;
        // The loop keeps playing while it fades: quieter with every pass.
        const int first_fading = framePeak(r.wav.samples, end);
        const int later_fading = framePeak(r.wav.samples, end + 2 * QUARTER);
        EXPECT_GT(first_fading, later_fading) << c.options;
        EXPECT_GT(later_fading, 0) << c.options;
        EXPECT_NEAR(frequency(span(r.wav.samples, (QUARTER + 1) * FRAME, (QUARTER + 14) * FRAME)),
                    880.0, 8.8);
    }
}

TEST(PlayStructure, DriverRepeatLeavesAtItsEscapeOnTheLastPass) {
    // Three passes of an eighth a (15 frames) and an eighth rest, the last
    // pass leaving before its rest: a, rest, a, rest, a, 75 frames in all.
    ScratchDir dir;
    const PlayRun r = play(dir, "A |: o4 a8 \\ r8 :|3\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.wav.samples.size(), static_cast<size_t>(75 * FRAME));
    for (int f = 0; f < 75; ++f) {
        const bool sounding = (f / 15) % 2 == 0;
        EXPECT_EQ(framePeak(r.wav.samples, f), sounding ? FIVE_CHANNEL_PEAK : 0) << "frame " << f;
    }
}

TEST(PlayStructure, ABankJumpIsFollowed) {
    // The second note lies in bank 5, reached through the jump's operands.
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4 NB5 o5 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(slurp(dir.file("song.h")).find("\t.bank\t5\n"), std::string::npos);
    ASSERT_EQ(r.wav.samples.size(), static_cast<size_t>(2 * QUARTER * FRAME));
    EXPECT_NEAR(frequency(span(r.wav.samples, 0, QUARTER * FRAME)), 440.0, 4.4);
    EXPECT_NEAR(frequency(span(r.wav.samples, QUARTER * FRAME, 2 * QUARTER * FRAME)), 880.0, 8.8);
}

TEST(PlayStructure, ASlurJoinsNotesIntoOne) {
    // a4 & b4 is one a of 60 frames: the pitch of b is lost.
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4 & b4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.wav.samples.size(), static_cast<size_t>(2 * QUARTER * FRAME));
    EXPECT_NEAR(frequency(r.wav.samples), 440.0, 4.4);
}

TEST(PlayLoop, SecondsCapTheLength) {
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4 L o5 a8 r8\n", "--seconds 0.25");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.wav.samples.size(), 11025u);
}

TEST(PlayChannels, TriangleIsAtFullLevelWhateverTheVolume) {
    // Alone (--tracks C) the channel may reach the whole range: a triangle
    // of 440 Hz rises and falls by 4 * 440 / 44100 of the peak-to-peak
    // half range, 32767 * 4 * 440 / 44100 = 1307.7 a sample.
    for (const char* volume : {"v0", "v3", "v15", ""}) {
        ScratchDir dir;
        const PlayRun r = play(dir, std::string("C ") + volume + " o4 a1\n", "--tracks C");
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<int16_t>& s = r.wav.samples;
        ASSERT_EQ(s.size(), static_cast<size_t>(4 * QUARTER * FRAME));
        EXPECT_GT(peak(s), 32767 * 98 / 100) << volume;
        size_t straight = 0;
        for (size_t i = 1; i < s.size(); ++i) {
            straight += std::abs(std::abs(s[i] - s[i - 1]) - 1307.7) < 2.0 ? 1 : 0;
        }
        EXPECT_GT(straight, s.size() * 95 / 100) << volume;
        EXPECT_NEAR(frequency(s), 440.0, 4.4);
    }
}

TEST(PlayChannels, OnlyTheNamedTracksPlay) {
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4\nB o5 a4\n", "--tracks B");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(peak(r.wav.samples), 32767);
    EXPECT_NEAR(frequency(r.wav.samples), 880.0, 8.8);
}

TEST(PlayChannels, EveryChipPlaysTheNotesPitch) {
    // Written octave 4 a on the channels of each chip, played alone.
    const struct {
        const char* score;
        const char* track;
    } cases[] = {
        {"#EX-VRC6\nM @3 o4 a1\n", "M"},
        {"#EX-VRC6\nO v20 o4 a1\n", "O"},
        {"#EX-FME7\nX v12 o4 a1\n", "X"},
        {"#EX-MMC5\nb @1 o4 a1\n", "b"},
        {"#EX-VRC7\nG o4 a1\n", "G"},
        {"#EX-NAMCO106 1\n@N0 = { 0, 8 11 13 15 15 13 11 8 7 4 2 0 0 2 4 7 }\nP @0 v15 o4 a1\n",
         "P"},
        {"#EX-DISKFM\n@FM0 = {\n"
         "32 35 38 41 44 46 49 51 54 56 58 59 61 62 62 63\n"
         "63 63 62 62 61 59 58 56 54 51 49 46 44 41 38 35\n"
         "32 28 25 22 19 17 14 12  9  7  5  4  2  1  1  0\n"
         " 0  0  1  1  2  4  5  7  9 12 14 17 19 22 25 28 }\nP @0 o4 a1\n",
         "P"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const PlayRun r = play(dir, c.score, std::string("--tracks ") + c.track);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.wav.samples.size(), static_cast<size_t>(4 * QUARTER * FRAME)) << c.score;
        EXPECT_GT(peak(r.wav.samples), 10000) << c.score;
        EXPECT_NEAR(frequency(r.wav.samples), 440.0, 4.4) << c.score;
    }
}

TEST(PlayChannels, NoiseHasNoSteadyPitch) {
    // A pulse repeats one period; the noise's crossings come at random
    // distances, so their spread is of the order of their mean.
    const auto spread = [](const std::vector<int16_t>& s) {
        const std::vector<double> at = risingCrossings(s);
        double sum = 0, sq = 0;
        for (size_t i = 1; i < at.size(); ++i) {
            const double d = at[i] - at[i - 1];
            sum += d;
            sq += d * d;
        }
        const double n = static_cast<double>(at.size() - 1);
        const double mean = sum / n;
        return std::sqrt(sq / n - mean * mean) / mean;
    };
    ScratchDir dir;
    const PlayRun noise = play(dir, "D l1 n8\n", "--tracks D");
    ASSERT_EQ(noise.status, 0) << noise.output;
    ASSERT_EQ(noise.wav.samples.size(), static_cast<size_t>(4 * QUARTER * FRAME));
    EXPECT_GT(peak(noise.wav.samples), 32000);
    EXPECT_GT(spread(noise.wav.samples), 0.5);
    ScratchDir dir2;
    const PlayRun pulse = play(dir2, "A l1 o4 a\n", "--tracks A");
    ASSERT_EQ(pulse.status, 0) << pulse.output;
    EXPECT_LT(spread(pulse.wav.samples), 0.01);
}

TEST(PlayChannels, ShortNoiseRepeatsItself) {
    // The short mode's register runs through 93 states and then repeats: the
    // sound of one stretch comes back unchanged later.
    ScratchDir dir;
    const PlayRun r = play(dir, "D N1 l1 n15\n", "--tracks D");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_GT(r.wav.samples.size(), 40000u);
    const std::vector<int16_t>& s = r.wav.samples;
    // Period 4068 cycles a step, 93 steps: 4068 * 93 / 1789773 s = 0.2114 s,
    // 9322.6 samples; a step lasts 100.2 samples, so a shift by one whole
    // period leaves all but the samples next to a step unchanged.
    const int shift = 9323;
    int same = 0;
    for (int i = 0; i < 20000; ++i) {
        same += (s[i] > 0) == (s[i + shift] > 0) ? 1 : 0;
    }
    EXPECT_GT(same, 19000);
}

// The compiled output of the score in `dir`, read back as the driver reads it.
bool loadCompiled(const ScratchDir& dir, AsmImage& image, SongData& song) {
    image.read(dir.file("define.inc"));
    image.read(dir.file("effect.h"));
    image.read(dir.file("song.h"));
    std::vector<std::string> errors;
    return image.finish() && loadSongData(image, song, errors);
}

TEST(PlaySamples, KickDecodesFromItsFirstBytes) {
    // kick.dmc begins with eight bytes $ff and eight bytes $00. From delta 0,
    // each 1 bit adds 2 up to 126 (a step past 125 is not taken), each 0 bit
    // takes 2 away down to 0.
    const std::string file = slurp(VELMOC_EXAMPLES "/kick.dmc");
    ASSERT_GE(file.size(), 16u);
    const std::vector<uint8_t> first(file.begin(), file.begin() + 16);
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(first[i], 0xff);
        ASSERT_EQ(first[8 + i], 0x00);
    }
    const std::vector<int> levels = decodeDpcm(first, 0);
    ASSERT_EQ(levels.size(), 128u);
    for (int i = 0; i < 63; ++i) {
        EXPECT_EQ(levels[i], 2 * (i + 1)) << i;
    }
    EXPECT_EQ(levels[63], 126);
    for (int k = 0; k < 63; ++k) {
        EXPECT_EQ(levels[64 + k], 124 - 2 * k) << k;
    }
    EXPECT_EQ(levels[127], 0);
}

TEST(PlaySamples, TheSampleIsReadBackFromTheCompiledBanks) {
    // 577 bytes = 16 * 36 + 1: the row's length byte is $24, and the driver
    // plays all 577 bytes, which must be the file's own.
    ScratchDir dir;
    std::filesystem::copy_file(VELMOC_EXAMPLES "/kick.dmc", dir.file("kick.dmc"));
    const PlayRun r = play(dir, "@DPCM0 = { \"kick.dmc\" 15 }\nE o2 c4\n", "--tracks E");
    ASSERT_EQ(r.status, 0) << r.output;
    AsmImage image;
    SongData song;
    ASSERT_TRUE(loadCompiled(dir, image, song));
    const std::string file = slurp(VELMOC_EXAMPLES "/kick.dmc");
    ASSERT_TRUE(song.samples[0].defined);
    EXPECT_EQ(song.samples[0].freq, 15);
    EXPECT_EQ(std::string(song.samples[0].bytes.begin(), song.samples[0].bytes.end()), file);
    // Played alone: the level climbs from 0 by 2 a bit at rate 15, 33144 bits a second.
    ASSERT_TRUE(r.wav.valid);
    EXPECT_GT(peak(r.wav.samples), 30000);
    EXPECT_EQ(r.wav.samples[0] >= 0, true);
}

TEST(PlaySamples, SamplesPastTheFirstPageAreFoundInTheirBanks) {
    // Five samples of 4033 bytes (16 * 252 + 1) take 4096 bytes each: four
    // fill the first 16 KB page (banks 2 and 3), the fifth lies in the first
    // extra bank, named through DPCM_EXTRA_BANK_START in define.inc.
    ScratchDir dir;
    std::string score;
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        std::string bytes;
        for (int k = 0; k < 4033; ++k) {
            bytes.push_back(static_cast<char>((k * 7 + i * 31 + k / 13) & 0xff));
        }
        files.push_back(bytes);
        dir.write("s" + std::to_string(i) + ".dmc", bytes);
        score += "@DPCM" + std::to_string(i) + " = { \"s" + std::to_string(i) + ".dmc\" 15 }\n";
    }
    const PlayRun r = play(dir, score + "E o2 c d e f g\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(slurp(dir.file("effect.h")).find("\t.bank\tDPCM_EXTRA_BANK_START + 0*2 + 2 - 2\n"),
              std::string::npos);
    AsmImage image;
    SongData song;
    ASSERT_TRUE(loadCompiled(dir, image, song));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(song.samples[i].defined) << i;
        EXPECT_EQ(std::string(song.samples[i].bytes.begin(), song.samples[i].bytes.end()), files[i])
            << i;
    }
}

TEST(PlayErrors, AScoreWithErrorsRendersNothing) {
    ScratchDir dir;
    const PlayRun r = play(dir, "A v99 o4 a4\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("song.wav")));
    EXPECT_NE(r.output.find("Compilation failed!"), std::string::npos);
}

TEST(PlayErrors, UndefinedAndDuplicateLabelsAreNamed) {
    ScratchDir dir;
    const std::string song = dir.write("song.h", "sound_data_table:\n"
                                                 "\tdw\tsongdata_00\n"
                                                 "loop_point_table:\n"
                                                 "\tdw\tsongdata_00_lp\n"
                                                 "songdata_00:\n"
                                                 "\tdb\t$29,$1e,$ff\n");
    AsmImage missing;
    missing.read(song);
    EXPECT_FALSE(missing.finish());
    ASSERT_EQ(missing.errors().size(), 1u);
    EXPECT_EQ(missing.errors()[0], song + ":4: label songdata_00_lp is not defined");

    const std::string twice = dir.write("twice.h", "songdata_00:\n\tdb\t$ff\nsongdata_00:\n");
    AsmImage duplicate;
    duplicate.read(twice);
    EXPECT_FALSE(duplicate.finish());
    ASSERT_EQ(duplicate.errors().size(), 1u);
    EXPECT_EQ(duplicate.errors()[0], twice + ":3: label songdata_00 is defined twice");
}

TEST(PlayErrors, HandWrittenSongDataPlaysThroughItsLabels) {
    // The same data with its loop label: a 30-frame a of octave 4 (code $29)
    // and a loop point at the end byte, played by the driver model.
    ScratchDir dir;
    const std::string song = dir.write("song.h", "sound_data_table:\n"
                                                 "\tdw\tsongdata_00\n"
                                                 "loop_point_table:\n"
                                                 "\tdw\tsongdata_00_lp\n"
                                                 "songdata_00:\n"
                                                 "\tdb\t$29,$1e\n"
                                                 "songdata_00_lp:\n"
                                                 "\tdb\t$fc,$ff,$ff\n");
    AsmImage image;
    image.read(song);
    ASSERT_TRUE(image.finish());
    SongData data;
    std::vector<std::string> errors;
    ASSERT_TRUE(loadSongData(image, data, errors));
    ASSERT_EQ(data.tracks.size(), 1u);
    TrackPlayer p(image, data, data.tracks[0]);
    for (int f = 0; f < QUARTER; ++f) {
        const VoiceFrame v = p.step();
        EXPECT_TRUE(v.on);
        EXPECT_NEAR(v.freq, 440.0, 1e-9);
        EXPECT_EQ(v.key_on, f == 0);
    }
    EXPECT_FALSE(p.step().on);
    std::vector<std::string> notes;
    const SongLength length = songLength(image, data, RenderSettings{}, notes);
    const std::vector<int16_t> s = renderSong(image, data, RenderSettings{}, length, notes);
    EXPECT_EQ(s.size(), static_cast<size_t>(QUARTER * FRAME));
    EXPECT_EQ(peak(s), 32767);
}

TEST(PlayErrors, UnknownPlayOptionsAreRefused) {
    const char* wrong[] = {"--loops", "--loops -1", "--tracks AZq", "--seconds x", "-o"};
    for (const char* options : wrong) {
        ScratchDir dir;
        const PlayRun r = play(dir, "A o4 a4\n", options);
        EXPECT_EQ(r.status, 1) << options;
        EXPECT_FALSE(std::filesystem::exists(dir.file("song.wav"))) << options;
        EXPECT_FALSE(std::filesystem::exists(dir.file("song.h"))) << options;
    }
}

TEST(PlayFiles, TheWavNameIsGivenApartFromTheToneFileName) {
    // "-o NAME" (a separate word) and "--wav NAME" name the WAV file;
    // "-oNAME" stays the name of the tone/envelope file.
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4\n", "-otones.h -o tune.wav");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir.file("tones.h")));
    EXPECT_TRUE(readWav(dir.file("tune.wav")).valid);
    EXPECT_FALSE(std::filesystem::exists(dir.file("song.wav")));
    ScratchDir dir2;
    const PlayRun r2 = play(dir2, "A o4 a4\n", "--wav=other.wav");
    ASSERT_EQ(r2.status, 0) << r2.output;
    EXPECT_TRUE(readWav(dir2.file("other.wav")).valid);
    // Never over the score or an output.
    ScratchDir dir3;
    const PlayRun r3 = play(dir3, "A o4 a4\n", "--wav song.h");
    EXPECT_EQ(r3.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir3.file("song.h")));
    // Nor over an included score or a sample the score read: the compiled
    // files stay, nothing is rendered, and the input keeps its bytes.
    for (const char* input : {"part.mml", "kick.dmc"}) {
        ScratchDir dir4;
        dir4.write("part.mml", "B o4 c4\n");
        dir4.write("kick.dmc", std::string(16, '\x55'));
        const PlayRun r4 = play(dir4, "#INCLUDE part.mml\n@DPCM0 = { \"kick.dmc\", 15 }\nA o4 a4\n",
                                std::string("--wav ") + input);
        EXPECT_EQ(r4.status, 1) << input << r4.output;
        EXPECT_NE(
            r4.output.find(std::string(input) + " : the WAV file would be written over " + input),
            std::string::npos)
            << r4.output;
        EXPECT_EQ(slurp(dir4.file("part.mml")), "B o4 c4\n");
        EXPECT_EQ(slurp(dir4.file("kick.dmc")), std::string(16, '\x55'));
        EXPECT_TRUE(std::filesystem::exists(dir4.file("song.h")));
    }
}

TEST(PlayFiles, SongDataIncludedByTheToneFileIsReadOnce) {
    // With -i the tone/envelope file includes the song data file: its labels
    // are read once, and the song sounds as without the include.
    ScratchDir plain;
    const PlayRun a = play(plain, "A o4 a4 L o5 a8 r8\n");
    ScratchDir included;
    const PlayRun b = play(included, "A o4 a4 L o5 a8 r8\n", "-i");
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(b.status, 0) << b.output;
    ASSERT_NE(slurp(included.file("effect.h")).find("\t.include\t\"song.h\"\n"), std::string::npos);
    EXPECT_TRUE(b.wav.valid);
    EXPECT_EQ(a.wav.samples, b.wav.samples);
}

TEST(PlayExamples, EveryExampleRenders) {
    for (const auto& entry : std::filesystem::directory_iterator(VELMOC_EXAMPLES)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".mml" || name.rfind("legacy", 0) == 0) {
            continue;
        }
        ScratchDir dir;
        for (const auto& f : std::filesystem::directory_iterator(VELMOC_EXAMPLES)) {
            std::filesystem::copy_file(f.path(), dir.path() / f.path().filename());
        }
        const std::string cmd =
            "cd '" + dir.path().string() + "' && '" VELMOC_PLAY "' " + name + " > out.txt 2>&1";
        const int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << name << slurp(dir.file("out.txt"));
        const Wav w = readWav(dir.file(entry.path().stem().string() + ".wav"));
        EXPECT_TRUE(w.valid) << name;
        EXPECT_GT(w.samples.size(), 44100u) << name;
        EXPECT_GT(peak(w.samples), 1000) << name;
    }
}

} // namespace
} // namespace velmoc
