// velmoc-play measured by what it sounds like. Every expected number comes
// from the timing rules, the chips' formulas and the console's mixer:
// - A frame is 29,780.5 CPU cycles of 21477272 / 12 = 1789772.67 Hz, so
//   29780.5 × 44100 / 1789772.67 = 733.7915 samples; frame n starts at
//   cycle floor(n × 29780.5), and n frames give floor(floor(n × 29780.5) ×
//   44100 / 1789772.67) samples (30 frames: 22013). A write is heard 15 to
//   16 samples after its cycle (the band-limited step's centre lies 15
//   samples late; 16 later it is whole).
// - At tempo 120 a quarter note is 30 frames; written o4 a is the pulse
//   period 253 (1789772.67 / (16 × 440) - 1 = 253.23), 440.40 Hz.
// - The 2A03 mixer: pulses 95.88 / (8128 / (p1 + p2) + 100), triangle,
//   noise and samples 159.79 / (1 / (t / 8227 + n / 12241 + d / 22638) +
//   100); the mixer's range 0 to 1 spans 1.5 × 32767; then a first-order
//   high-pass at 37 Hz and low-pass at 14 kHz (the FDS first through its
//   own 2 kHz low-pass). A 50 % pulse at volume 15 of height pulseMix(15) =
//   0.149377 has the fundamental 2 / pi of it: 4674.0, through the filters
//   at 440.40 Hz (x 0.99649 x 0.99979) 4656.7.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "play/asm_image.h"
#include "play/playback.h"
#include "play/song_render.h"
#include "tests/play/signal.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using test::amplitudeAt;
using test::ScratchDir;

constexpr int QUARTER = 30; // frames of a quarter note at tempo 120
constexpr double CPU_HZ = 21477272.0 / 12.0;
constexpr double SAMPLES_PER_FRAME = 29780.5 * 44100.0 / CPU_HZ; // 733.7915
constexpr int LAG = 16;                        // samples from a write until its step is whole
constexpr double FULL_SCALE = 1.5 * 32767.0;   // the mixer's range 0 to 1
constexpr double A4 = CPU_HZ / (16.0 * 254.0); // 440.40 Hz, pulse period 253
constexpr double A5 = CPU_HZ / (16.0 * 127.0); // 880.79 Hz, pulse period 126

// The samples of `frames` whole frames.
size_t samplesOf(long frames) {
    return static_cast<size_t>(
        std::floor(std::floor(static_cast<double>(frames) * 29780.5) * 44100.0 / CPU_HZ));
}

// Where a window over frame `frame` begins: the frame's start, 16 samples
// late as the output is (its writes, in its first cycles, follow soon after).
long heard(long frame) {
    return static_cast<long>(static_cast<double>(frame) * SAMPLES_PER_FRAME) + LAG;
}

double pulseMix(double sum) {
    return 95.88 / (8128.0 / sum + 100.0);
}

double tndMix(double triangle, double noise, double dmc) {
    return 159.79 / (1.0 / (triangle / 8227.0 + noise / 12241.0 + dmc / 22638.0) + 100.0);
}

// The gain at `hz` of a first-order low-pass at `corner`, made by the
// bilinear transform with its corner prewarped; and of the output stage, a
// high-pass at 37 Hz and a low-pass at 14 kHz.
double prewarped(double hz) {
    return std::tan(std::numbers::pi * hz / 44100.0);
}
double lowPassGain(double hz, double corner) {
    return prewarped(corner) / std::hypot(prewarped(hz), prewarped(corner));
}
double stageGain(double hz) {
    return prewarped(hz) / std::hypot(prewarped(hz), prewarped(37.0)) * lowPassGain(hz, 14000.0);
}

// The fundamental's amplitude of a 50 % 2A03 pulse at `volume` and `hz`.
double pulseAmplitude(int volume, double hz = A4) {
    return pulseMix(volume) * FULL_SCALE * 2.0 / std::numbers::pi * stageGain(hz);
}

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

// The samples heard from frame `first` up to frame `end`.
std::vector<int16_t> frames(const std::vector<int16_t>& s, long first, long end) {
    return span(s, heard(first), heard(end));
}

int peak(const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) {
        p = std::max(p, std::abs(static_cast<int>(v)));
    }
    return p;
}

// The amplitude of the component at `hz` in `s`.
double amplitude(const std::vector<int16_t>& s, double hz) {
    return amplitudeAt(std::vector<double>(s.begin(), s.end()), hz);
}

// The amplitude at `hz` of what frame `frame` sounds.
double frameAmplitude(const std::vector<int16_t>& s, long frame, double hz = A4) {
    return amplitude(frames(s, frame, frame + 1), hz);
}

// Rising zero crossings, as sample positions: each counted once the sound
// has been below minus a tenth of its peak, so that the ripple beside a
// band-limited edge (a few per cent of its height) adds no crossing.
std::vector<double> risingCrossings(const std::vector<int16_t>& s) {
    const int guard = peak(s) / 10;
    std::vector<double> at;
    bool low = false;
    for (size_t i = 1; i < s.size(); ++i) {
        low = low || s[i] < -guard;
        if (low && s[i - 1] < 0 && s[i] >= 0) {
            at.push_back(static_cast<double>(i));
            low = false;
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
        } else if (static_cast<double>(i) - static_cast<double>(last) > SAMPLES_PER_FRAME) {
            break;
        }
    }
    return last + 1;
}

// The frequency a pulse period register plays for `hz`: the nearest period.
double pulseHz(double hz) {
    return CPU_HZ / (16.0 * (std::round(CPU_HZ / (16.0 * hz) - 1.0) + 1.0));
}

TEST(PlayTone, WrittenOctaveFourAIs440HzForThirtyFrames) {
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.wav.valid);
    // No loop point: the song ends with its only note, 30 frames, 22013 samples.
    EXPECT_EQ(r.wav.samples.size(), samplesOf(QUARTER));
    EXPECT_EQ(r.wav.samples.size(), 22013u);
    EXPECT_NEAR(frequency(r.wav.samples), 440.0, 4.4);
    EXPECT_NEAR(soundingSamples(r.wav.samples), 22013, SAMPLES_PER_FRAME);
    // A full pulse's fundamental, 4656.7, from the second frame on (the
    // high-pass is still settling in the first).
    EXPECT_NEAR(amplitude(frames(r.wav.samples, 1, QUARTER - 1), A4), 4656.7, 4656.7 / 100);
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
    // 440 Hz is the pulse period 253; pitch envelopes and detune add to
    // that period (a positive value lowers the pitch), note envelopes add
    // semitones (o5 a: 126, 880.79 Hz; o3 a: 507, 220.20 Hz). The first
    // frame carries the first value, the later frames the value held after
    // the loop point.
    const auto hz = [](int offset) { return CPU_HZ / (16.0 * (254 + offset)); };
    const struct {
        const char* score;
        double first, later;
    } cases[] = {
        {"@EP0 = { 10 | 0 }\nA EP0 o4 a4\n", hz(10), A4},
        {"@EP0 = { -10 | 0 }\nA EP0 o4 a4\n", hz(-10), A4},
        {"@EN0 = { 12 | 0 }\nA EN0 o4 a4\n", A5, A4},
        {"@EN0 = { -12 | 0 }\nA EN0 o4 a4\n", pulseHz(220.0), A4},
        {"A D5 o4 a4\n", hz(5), hz(5)},
        {"A D-5 o4 a4\n", hz(-5), hz(-5)},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const PlayRun r = play(dir, c.score, "--tracks A");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NEAR(frequency(frames(r.wav.samples, 0, 1)), c.first, c.first / 200) << c.score;
        EXPECT_NEAR(frequency(frames(r.wav.samples, 2, 20)), c.later, c.later / 200) << c.score;
    }
}

TEST(PlayTone, AnLfoWaitsItsDelayThenSwings) {
    // "@MP0 = { 10 4 6 }": 10 frames at the note's own pitch, then a swing of
    // 6 period steps each way, a quarter of it in 4 frames.
    ScratchDir dir;
    const PlayRun r = play(dir, "@MP0 = { 10 4 6 }\nA MP0 o4 a1\n", "--tracks A");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NEAR(frequency(frames(r.wav.samples, 0, 10)), A4, 1.0);
    // Frame 14 lies at the top of the swing, period 259 (430.23 Hz); frame 22
    // at the bottom, 247 (451.05 Hz).
    EXPECT_NEAR(frequency(frames(r.wav.samples, 14, 15)), CPU_HZ / (16 * 260.0), 2.0);
    EXPECT_NEAR(frequency(frames(r.wav.samples, 22, 23)), CPU_HZ / (16 * 248.0), 2.0);
}

TEST(PlayVolume, EnvelopeStepsTheAmplitudeFrameByFrame) {
    // Volumes 15, 10, 5, then 0 held, through the pulse mixer: 4656.7 ×
    // pulseMix(v) / pulseMix(15), which is 1, 0.70318 and 0.37197 (not 10/15
    // and 5/15: the mixer is not linear), then silence.
    ScratchDir dir;
    const PlayRun r = play(dir, "@V0 = { 15 10 5 | 0 }\nA @v0 o4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.wav.valid);
    for (int f = 0; f < 3; ++f) {
        const double expected = pulseAmplitude(15 - 5 * f);
        EXPECT_NEAR(frameAmplitude(r.wav.samples, f), expected, expected / 50) << "frame " << f;
    }
    EXPECT_NEAR(pulseAmplitude(10) / pulseAmplitude(15), 0.70318, 1e-5);
    // The high-pass lets the last level go within two frames (4.3 ms each e-fold).
    EXPECT_LT(frameAmplitude(r.wav.samples, 3), pulseAmplitude(15) / 50);
    EXPECT_EQ(peak(frames(r.wav.samples, 6, QUARTER)), 0);
}

TEST(PlayVolume, DirectVolumeScalesTheLevel) {
    // "v5" on a pulse: pulseMix(5) / pulseMix(15) = 0.37197 of the full pulse, 1732.1.
    ScratchDir dir;
    const PlayRun r = play(dir, "A v5 o4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NEAR(amplitude(frames(r.wav.samples, 2, QUARTER - 1), A4), 1732.1, 1732.1 / 100);
}

TEST(PlayVolume, TheReleaseEnvelopeTakesOverAfterTheGate) {
    // q4 halves the 30 frames: 15 frames at volume 15, then the release
    // envelope's 5 while the note goes on sounding.
    ScratchDir dir;
    const PlayRun r = play(dir, "@V0 = { 15 }\n@V1 = { 5 }\nA @v0 @vr1 q4 o4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.wav.samples.size(), samplesOf(QUARTER));
    for (int f = 0; f < QUARTER - 1; ++f) {
        const double expected = pulseAmplitude(f < 15 ? 15 : 5);
        EXPECT_NEAR(frameAmplitude(r.wav.samples, f), expected, expected / 50) << "frame " << f;
    }
}

// The share of samples above zero: a pulse's duty (the high-pass moves
// every high stretch above zero and every low one below).
double positiveShare(const std::vector<int16_t>& s) {
    size_t n = 0;
    for (int16_t v : s) {
        n += v > 0 ? 1 : 0;
    }
    return s.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(s.size());
}

// The share of a pulse of duty `duty` above zero: the high stretch lies at
// 1 - duty of the step above the mean, the low one at duty below, so each
// edge passes zero at the duty's share of its height. The 14 kHz low-pass
// (time constant 0.501 samples) takes t ln(1 / (1 - duty)) to get there
// on the way up and t ln(1 / duty) on the way down: t ln((1 - duty) / duty)
// longer above zero a period, of 100.19 samples at 440.40 Hz.
double aboveZero(double duty) {
    const double t = 44100.0 / (2 * std::numbers::pi * 14000.0);
    return duty + t * std::log((1 - duty) / duty) / (44100.0 / A4);
}

TEST(PlayTone, TonesSetThePulsesDuty) {
    // "@0" to "@3": 12.5, 25, 50 and 75 per cent, above zero 13.47, 25.55,
    // 50 and 74.45 per cent of the time.
    const double duties[] = {0.125, 0.25, 0.5, 0.75};
    for (int t = 0; t < 4; ++t) {
        ScratchDir dir;
        const PlayRun r = play(dir, "A @" + std::to_string(t) + " o4 a4\n", "--tracks A");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NEAR(positiveShare(r.wav.samples), aboveZero(duties[t]), 0.005) << t;
    }
}

TEST(PlayTone, ADutyEnvelopeStepsFrameByFrame) {
    // "@@0" with the values 3, 1 and then 0 held: 75, 25, then 12.5 per cent.
    ScratchDir dir;
    const PlayRun r = play(dir, "@0 = { 3 1 | 0 }\nA @@0 o4 a4\n", "--tracks A");
    ASSERT_EQ(r.status, 0) << r.output;
    const double expected[] = {0.75, 0.25, 0.125, 0.125, 0.125};
    for (int f = 0; f < 5; ++f) {
        EXPECT_NEAR(positiveShare(frames(r.wav.samples, f, f + 1)), aboveZero(expected[f]), 0.02)
            << "frame " << f;
    }
}

// A 64-step sine for the FDS: 31.5 + 31.5 sin, rounded.
const char FDS_SINE[] = "@FM0 = {\n"
                        "32 35 38 41 44 46 49 51 54 56 58 59 61 62 62 63\n"
                        "63 63 62 62 61 59 58 56 54 51 49 46 44 41 38 35\n"
                        "32 28 25 22 19 17 14 12  9  7  5  4  2  1  1  0\n"
                        " 0  0  1  1  2  4  5  7  9 12 14 17 19 22 25 28 }\n";

std::vector<double> fdsSineSteps() {
    return {32, 35, 38, 41, 44, 46, 49, 51, 54, 56, 58, 59, 61, 62, 62, 63, 63, 63, 62, 62, 61, 59,
            58, 56, 54, 51, 49, 46, 44, 41, 38, 35, 32, 28, 25, 22, 19, 17, 14, 12, 9,  7,  5,  4,
            2,  1,  1,  0,  0,  0,  1,  1,  2,  4,  5,  7,  9,  12, 14, 17, 19, 22, 25, 28};
}

TEST(PlayVolume, TrackPKeepsItsOwnVolumeForms) {
    // On the FDS track "@v" numbers start at $c0, "EH" (a hardware envelope)
    // lies below $80 and "v" is direct. o4 a is the pitch 1031, 439.94 Hz.
    // Each unit of gain gives the sine's fundamental (31.571 of the wave's
    // 0 to 63) × 2.4 × 0.149377 / 2016 × 1.5 × 32767, through the 2 kHz
    // low-pass and the output stage: 268.58.
    const double hz = CPU_HZ * 1031 / 4194304;
    const double unit = test::staircaseFundamental(fdsSineSteps()) * 2.4 * 0.149377 / 2016 *
                        FULL_SCALE * lowPassGain(hz, 2000.0) * stageGain(hz);
    EXPECT_NEAR(unit, 268.58, 0.01);
    ScratchDir dir;
    const PlayRun r = play(dir,
                           std::string("#EX-DISKFM\n") + FDS_SINE +
                               "@V0 = { 30 20 | 10 }\nP @0 @v0 o4 a4 EH1,5 a4 @v0 a4 v31 a4\n",
                           "--tracks P");
    ASSERT_EQ(r.status, 0) << r.output;
    const struct {
        int frame, gain;
    } cases[] = {{0, 30},  {1, 20},  {2, 10},  {29, 10}, {43, 32},
                 {59, 32}, {60, 30}, {61, 20}, {62, 10}, {90, 31}};
    for (const auto& c : cases) {
        EXPECT_NEAR(frameAmplitude(r.wav.samples, c.frame, hz), c.gain * unit, c.gain * unit / 50)
            << "frame " << c.frame;
    }
    // "EH1,5" ($4080 = $45) ramps the gain up from 0, a step every 8 × ($e8
    // + 1) × (5 + 1) = 11,184 cycles: 2.663 steps a frame, 32 after 12.02 frames.
    for (int f = 31; f < 42; ++f) {
        const double climb =
            frameAmplitude(r.wav.samples, f, hz) - frameAmplitude(r.wav.samples, f - 1, hz);
        EXPECT_NEAR(climb, 2.663 * unit, 0.1 * 2.663 * unit) << "frame " << f;
    }
}

TEST(PlayRest, ARestIsSilence) {
    // The note's last level leaves through the high-pass within three frames
    // of the rest; from then on every sample is 0 up to the next note's step
    // (band-limited, it rings from 15 samples before its middle).
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4 r4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.wav.samples.size(), samplesOf(3 * QUARTER));
    EXPECT_EQ(peak(span(r.wav.samples, heard(QUARTER + 3), heard(2 * QUARTER) - LAG)), 0);
    for (int first : {1, 2 * QUARTER + 1}) {
        EXPECT_NEAR(amplitude(frames(r.wav.samples, first, first + QUARTER - 2), A4),
                    pulseAmplitude(15), pulseAmplitude(15) / 100);
    }
}

TEST(PlayTiming, AFrameIs29780AndAHalfCycles) {
    // "y$4011,100" sets the sample channel's level at once, at cycle 24 of
    // its frame: frames 30 and 3030 start at cycles 893,415 and 90,235,115,
    // so the writes fall at samples 22014.34 and 2223388.97. The step, of
    // tndMix(15, 0, 100) - tndMix(15, 0, 0) = 0.36760 of the range (18068;
    // the silent triangle holds 15), passes its half after sample 22029.34
    // and 2223403.97 and by 22030.34 and 2223404.97: at 22030 and 2223404. At
    // 735 samples a frame the second would come at 2227050 + 15.
    std::string score = "A r4 y$4011,100";
    for (int i = 0; i < 25; ++i) {
        score += " r1"; // 120 frames each
    }
    ScratchDir dir;
    const PlayRun r = play(dir, score + " y$4011,0 r4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.wav.samples.size(), samplesOf(3060));
    const std::vector<int16_t>& s = r.wav.samples;
    const auto firstPast = [&s](long from, int sign) {
        long i = from;
        while (i < static_cast<long>(s.size()) && sign * s[static_cast<size_t>(i)] < 18068 / 2) {
            ++i;
        }
        return i;
    };
    EXPECT_EQ(firstPast(22000, 1), 22030);
    EXPECT_EQ(firstPast(2223300, -1), 2223404);
    EXPECT_NEAR(s[22031], 18068, 18068 / 50);
}

TEST(PlayTiming, VrcSevenWritesAFrameHasNoRoomForAreDroppedAndNotedOnce) {
    // Frame 0 holds the 2 start-up writes, track A's 2500 "y" writes and its
    // key off, the key off of the resting B to D, then the VRC7's: G's
    // instrument, F-number and key (3 pairs) and the key off of the resting
    // H to L (5 pairs), 16 writes. Write k comes at cycle 24 + 12 k while that
    // is at most 29,780: from write 2480 on (the last 22 "y") all come
    // together at 29,780. The chip takes the first select there; each later
    // VRC7 write comes 0 cycles after the one before, sooner than the 6
    // (after a select) or 42 (after data) it needs: 15 are lost.
    std::string score = "#EX-VRC7\nA";
    for (int i = 0; i < 2500; ++i) {
        score += " y$4000,0";
    }
    ScratchDir dir;
    const PlayRun r = play(dir, score + " r4\nG @3 o4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string note =
        "velmoc-play: note: 15 VRC7 writes came too soon after the one before and were dropped\n";
    const size_t at = r.output.find(note);
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("dropped", at + note.size()), std::string::npos) << r.output;
}

// The frames of a looped part's bursts: the loop point follows a quarter
// note, and the loop is an eighth note (15 frames) of o5 a, then an eighth
// rest. A frame is loud when its 880.79 Hz holds half a full pulse's.
int burstsBefore(const std::vector<int16_t>& s, int end) {
    int bursts = 0;
    bool in = false;
    for (int f = QUARTER; f < end; ++f) {
        const bool loud = frameAmplitude(s, f, A5) > pulseAmplitude(15, A5) / 2;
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
        // The quarter, the passes of 30 frames, then two seconds of fading:
        // for two passes floor(90 × 733.7915) = 66041 samples and 88200 more.
        const int end = QUARTER + c.passes * QUARTER;
        EXPECT_EQ(r.wav.samples.size(), samplesOf(end) + 88200) << c.options;
        EXPECT_EQ(burstsBefore(r.wav.samples, end), c.passes) << c.options;
        // The loop keeps playing while it fades: quieter with every pass.
        const double first_fading = frameAmplitude(r.wav.samples, end, A5);
        const double later_fading = frameAmplitude(r.wav.samples, end + 2 * QUARTER, A5);
        EXPECT_GT(first_fading, later_fading) << c.options;
        EXPECT_GT(later_fading, 0) << c.options;
        EXPECT_NEAR(frequency(frames(r.wav.samples, QUARTER + 1, QUARTER + 14)), 880.0, 8.8);
    }
}

TEST(PlayStructure, DriverRepeatLeavesAtItsEscapeOnTheLastPass) {
    // Three passes of an eighth a (15 frames) and an eighth rest, the last
    // pass leaving before its rest: a, rest, a, rest, a, 75 frames in all.
    ScratchDir dir;
    const PlayRun r = play(dir, "A |: o4 a8 \\ r8 :|3\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.wav.samples.size(), samplesOf(75));
    for (int f = 0; f < 74; ++f) {
        const bool sounding = (f / 15) % 2 == 0;
        const double a = frameAmplitude(r.wav.samples, f);
        if (sounding) {
            EXPECT_NEAR(a, pulseAmplitude(15), pulseAmplitude(15) / 50) << "frame " << f;
        } else {
            EXPECT_LT(a, pulseAmplitude(15) / 50) << "frame " << f;
        }
    }
}

TEST(PlayStructure, ABankJumpIsFollowed) {
    // The second note lies in bank 5, reached through the jump's operands.
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4 NB5 o5 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(slurp(dir.file("song.h")).find("\t.bank\t5\n"), std::string::npos);
    ASSERT_EQ(r.wav.samples.size(), samplesOf(2 * QUARTER));
    EXPECT_NEAR(frequency(frames(r.wav.samples, 0, QUARTER)), 440.0, 4.4);
    EXPECT_NEAR(frequency(frames(r.wav.samples, QUARTER, 2 * QUARTER)), 880.0, 8.8);
}

TEST(PlayStructure, ASlurJoinsNotesIntoOne) {
    // a4 & b4 is one a of 60 frames: the pitch of b is lost.
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4 & b4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.wav.samples.size(), samplesOf(2 * QUARTER));
    EXPECT_NEAR(frequency(r.wav.samples), 440.0, 4.4);
}

TEST(PlayLoop, SecondsCapTheLength) {
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4 L o5 a8 r8\n", "--seconds 0.25");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.wav.samples.size(), 11025u);
}

TEST(PlayChannels, TriangleSoundsAtOneLevelUnlessSilenced) {
    // The triangle has no volume: every volume but 0 plays its 32 steps
    // 15 ... 0 0 ... 15 through the mixer, tndMix(step, 0, 0); period 126,
    // 1789772.67 / (32 × 127) = 440.40 Hz. The staircase's fundamental, through
    // the output stage, is 5186.5. Volume 0 keeps it from starting.
    std::vector<double> steps;
    for (int k = 0; k < 32; ++k) {
        steps.push_back(tndMix(k < 16 ? 15 - k : k - 16, 0, 0));
    }
    const double expected = test::staircaseFundamental(steps) * FULL_SCALE * stageGain(A4);
    EXPECT_NEAR(expected, 5186.5, 0.1);
    for (const char* volume : {"v3", "v15", "", "v0"}) {
        ScratchDir dir;
        const PlayRun r = play(dir, std::string("C ") + volume + " o4 a1\n", "--tracks C");
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<int16_t>& s = r.wav.samples;
        ASSERT_EQ(s.size(), samplesOf(4 * QUARTER));
        if (std::string(volume) == "v0") {
            EXPECT_EQ(peak(s), 0);
            continue;
        }
        EXPECT_NEAR(amplitude(frames(s, 2, 4 * QUARTER - 1), A4), expected, expected / 100)
            << volume;
        EXPECT_NEAR(frequency(s), 440.0, 4.4);
    }
}

TEST(PlayChannels, OnlyTheNamedTracksPlay) {
    // Track B alone: its o5 a at a full pulse's level (4666.1 at 880.79 Hz)
    // and nothing of track A's 440.40 Hz.
    ScratchDir dir;
    const PlayRun r = play(dir, "A o4 a4\nB o5 a4\n", "--tracks B");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<int16_t> held = frames(r.wav.samples, 1, QUARTER - 1);
    EXPECT_NEAR(frequency(r.wav.samples), 880.0, 8.8);
    EXPECT_NEAR(amplitude(held, A5), pulseAmplitude(15, A5), pulseAmplitude(15, A5) / 100);
    EXPECT_LT(amplitude(held, A4), pulseAmplitude(15) / 1000);
}

TEST(PlayLevels, ChipsThatPlayNothingLeaveTheLevelAlone) {
    // The same pulse and triangle with all six expansions enabled and
    // silent: within 0.5 dB of the 2A03 alone.
    const std::string tune = "A o4 a4\nC o3 a4\n";
    const std::string chips =
        "#EX-VRC6\n#EX-VRC7\n#EX-DISKFM\n#EX-NAMCO106 8\n#EX-FME7\n#EX-MMC5\n";
    ScratchDir alone_dir, all_dir;
    const PlayRun alone = play(alone_dir, tune);
    const PlayRun all = play(all_dir, chips + tune);
    ASSERT_EQ(alone.status, 0) << alone.output;
    ASSERT_EQ(all.status, 0) << all.output;
    const auto level = [](const PlayRun& r) {
        return test::rms(test::window(r.wav.samples, 0.1, 0.35));
    };
    EXPECT_LT(std::abs(test::dB(level(all) / level(alone))), 0.5);
}

TEST(PlayLevels, APulsesLevelDoesNotDependOnTheTracks) {
    // One pulse at full volume is 4656.7 whether the song has one track,
    // or six that rest, or is played with only that track.
    const struct {
        const char* score;
        const char* options;
    } cases[] = {{"A o4 a4\n", ""},
                 {"A o4 a4\nB r4\nC r4\nD r4\nE r4\nF r4\n", ""},
                 {"A o4 a4\nB r4\nC r4\nD r4\nE r4\nF r4\n", "--tracks A"}};
    for (const auto& c : cases) {
        ScratchDir dir;
        const PlayRun r = play(dir, c.score, c.options);
        ASSERT_EQ(r.status, 0) << r.output;
        const double level = amplitude(frames(r.wav.samples, 1, QUARTER - 1), A4);
        EXPECT_LT(std::abs(test::dB(level / 4656.7)), 0.1) << c.score << c.options;
    }
}

TEST(PlayLevels, ASumPastFullScaleIsLimitedAndReportedOnce) {
    // A namco106 channel holding 15s at volume 15, (15 - 8) × 15 = 105 units
    // of 3.98107 × 0.149377 / 225 (13640), steps up in the frame where the
    // sample channel's level jumps from 0 to 127 (tndMix(15, 0, 127) -
    // tndMix(15, 0, 0) = 0.43491 of the range, 21376): 35016 together, past
    // full scale, for the few samples the high-pass needs to bring it under.
    ScratchDir dir;
    const PlayRun r =
        play(dir, "#EX-NAMCO106 1\n@N0 = { 0, 15 15 15 15 15 15 15 15 15 15 15 15 15 15 "
                  "15 15 }\nP @0 v15 y$4011,127 o4 a4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(peak(r.wav.samples), 32767);
    const size_t note = r.output.find(" samples were limited to full scale\n");
    ASSERT_NE(note, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("limited", note + 20), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("velmoc-play: note: "), std::string::npos) << r.output;
}

// The fundamental's amplitude of a staircase of `steps` at `hz`, each step
// `unit` of the mixer's range, through the output stage.
double staircaseAmplitude(const std::vector<double>& steps, double unit, double hz) {
    return test::staircaseFundamental(steps) * unit * FULL_SCALE * stageGain(hz);
}

TEST(PlayChannels, EveryChipPlaysTheNotesPitch) {
    // Written octave 4 a on the channels of each chip, played alone, at the
    // frequency of the register value nearest 440 Hz (the strongest
    // component near it within 1 cent) and, where the level
    // is documented, its fundamental by the chip's level (one VRC6 step as
    // 0.149377 / 15; a 25 % pulse's fundamental is 2 sin(pi / 4) / pi of its
    // height; the FME7's volume 12 is 10^((12 - 15) × 3 / 20) = 10^-0.45 of
    // its full square; a namco106 unit is 3.98107 × 0.149377 / 225). A VRC7
    // tone has no level of its own to check.
    const double full = 0.149377;
    const double quarter_duty = 2 * std::sin(std::numbers::pi / 4) / std::numbers::pi;
    const double saw_hz = CPU_HZ / (14 * 291.0);      // period 290
    const double namco_hz = 3867 * CPU_HZ / 15728640; // 3867 × CPU / (15 × 65536 × 16)
    std::vector<double> namco_steps;
    for (int v : {8, 11, 13, 15, 15, 13, 11, 8, 7, 4, 2, 0, 0, 2, 4, 7}) {
        namco_steps.push_back((v - 8) * 15);
    }
    const struct {
        std::string score;
        const char* track;
        double hz;
        double level; // the fundamental's amplitude; 0 where no level is documented
    } cases[] = {
        {"#EX-VRC6\nM @3 o4 a1\n", "M", A4, full * FULL_SCALE * quarter_duty * stageGain(A4)},
        {"#EX-VRC6\nO v20 o4 a1\n", "O", saw_hz,
         staircaseAmplitude({0, 2, 5, 7, 10, 12, 15}, full / 15, saw_hz)},
        {"#EX-FME7\nX v12 o4 a1\n", "X", CPU_HZ / (32 * 127.0),
         std::pow(10.0, -0.45) * full * FULL_SCALE * 2 / std::numbers::pi * stageGain(A4)},
        {"#EX-MMC5\nb @1 o4 a1\n", "b", A4, full * FULL_SCALE * quarter_duty * stageGain(A4)},
        {"#EX-VRC7\nG @3 o4 a1\n", "G", 49716.0 * 290 / 32768, 0},
        {"#EX-NAMCO106 1\n@N0 = { 0, 8 11 13 15 15 13 11 8 7 4 2 0 0 2 4 7 }\nP @0 v15 o4 a1\n",
         "P", namco_hz, staircaseAmplitude(namco_steps, 3.98107 * full / 225, namco_hz)},
        {std::string("#EX-DISKFM\n") + FDS_SINE + "P @0 o4 a1\n", "P", CPU_HZ * 1031 / 4194304,
         32 * 268.58},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const PlayRun r = play(dir, c.score, std::string("--tracks ") + c.track);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.wav.samples.size(), samplesOf(4 * QUARTER)) << c.score;
        const std::vector<int16_t> held = frames(r.wav.samples, 2, 4 * QUARTER - 1);
        const double hz = test::peakFrequency(std::vector<double>(held.begin(), held.end()), c.hz);
        EXPECT_LT(std::abs(test::cents(hz, c.hz)), 1.0) << c.score;
        if (c.level > 0) {
            EXPECT_NEAR(amplitude(held, c.hz), c.level, c.level / 100) << c.score;
        } else {
            EXPECT_GT(peak(held), 1000) << c.score;
        }
    }
}

TEST(PlayChannels, NoiseHasNoSteadyPitch) {
    // A pulse repeats one period; the noise's crossings come at random
    // distances, so their spread is of the order of their mean. Its level:
    // each bit steps by tndMix(15, 15, 0) - tndMix(15, 0, 0) of the range
    // (6238 with the triangle holding 15), so the bits' rms is 3119; at 8860
    // bits a second (period 202) the 14 kHz low-pass and the band limit
    // keep 94.6 % of it, 2950.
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
    ASSERT_EQ(noise.wav.samples.size(), samplesOf(4 * QUARTER));
    EXPECT_NEAR(test::rms(test::window(noise.wav.samples, 0.1, 1.8)), 2950, 2950 * 0.05);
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
    // Period 4068 cycles a step, 93 steps: 4068 × 93 / 1789772.67 s =
    // 0.21138 s, 9321.9 samples; a step lasts 100.2 samples, so a shift by
    // one whole period leaves all but the samples next to a step unchanged.
    const int shift = 9322;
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

TEST(PlaySamples, TheKickClimbsAndFallsByItsFirstBytes) {
    // kick.dmc begins with eight bytes $ff and eight bytes $00, twice. From the
    // row's level 0, each 1 bit adds 2 up to 126 (a step past 125 is not
    // taken), each 0 bit takes 2 away: 63 bits up at rate 15, 54 cycles a
    // bit, 3402 cycles or 83.8 samples, then down. The climb's top is the
    // steps tndMix(15, 0, 2k) - tndMix(15, 0, 2k - 2), each shrunk by the
    // high-pass (time constant 1 / (2 pi 37) s) for the bits after it:
    // 16764.
    const std::string file = slurp(VELMOC_EXAMPLES "/kick.dmc");
    ASSERT_GE(file.size(), 32u);
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(static_cast<uint8_t>(file[i]), i % 16 < 8 ? 0xff : 0x00) << i;
    }
    double top = 0;
    const double tau = 1 / (2 * std::numbers::pi * 37);
    for (int k = 1; k <= 63; ++k) {
        top += (tndMix(15, 0, 2 * k) - tndMix(15, 0, 2 * k - 2)) *
               std::exp(-(63 - k) * 54 / CPU_HZ / tau);
    }
    top *= FULL_SCALE;
    EXPECT_NEAR(top, 16764, 1);
    ScratchDir dir;
    std::filesystem::copy_file(VELMOC_EXAMPLES "/kick.dmc", dir.file("kick.dmc"));
    const PlayRun r = play(dir, "@DPCM0 = { \"kick.dmc\" 15 }\nE o2 c4\n", "--tracks E");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<int16_t> first = span(r.wav.samples, 0, 400);
    const long at = std::max_element(first.begin(), first.end()) - first.begin();
    const long start =
        std::find_if(first.begin(), first.end(), [top](int16_t v) { return v > top / 50; }) -
        first.begin();
    EXPECT_NEAR(first[static_cast<size_t>(at)], top, top * 0.015);
    EXPECT_NEAR(at - start, 83.8, 3);
    // Then 63 bits down to 0 before the next $ff: the lowest point comes as
    // many samples later.
    const long low = std::min_element(first.begin() + at, first.begin() + at + 120) - first.begin();
    EXPECT_NEAR(low - at, 83.8, 3);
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
    ASSERT_TRUE(r.wav.valid);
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

TEST(PlaySamples, ASampleInAnExtraBankSoundsFromThere) {
    // As above, the fifth of five samples of 4033 bytes lies in the first
    // extra bank, which the driver maps at $c000 through $5ffc-$5fff before
    // it starts the sample. Sample i is runs of i + 1 bytes $ff and i + 1
    // bytes $00: a triangle of 16 (i + 1) bits, 1789772.67 / (54 × 16 (i +
    // 1)) Hz at rate 15. Written o2 e plays row 4: 414.30 Hz (sample 0, in
    // the first bank at the same address, would sound at 2071.5 Hz).
    ScratchDir dir;
    std::string score;
    for (int i = 0; i < 5; ++i) {
        std::string bytes;
        for (int k = 0; k < 4033; ++k) {
            bytes.push_back(static_cast<char>(k / (i + 1) % 2 == 0 ? 0xff : 0x00));
        }
        dir.write("s" + std::to_string(i) + ".dmc", bytes);
        score += "@DPCM" + std::to_string(i) + " = { \"s" + std::to_string(i) + ".dmc\" 15 }\n";
    }
    const PlayRun r = play(dir, score + "E o2 e4\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(slurp(dir.file("define.inc")).find("DPCM_BANKSWITCH"), std::string::npos);
    const std::vector<int16_t> held = frames(r.wav.samples, 2, QUARTER - 1);
    const double hz = CPU_HZ / (54 * 16 * 5.0);
    EXPECT_NEAR(frequency(held), hz, hz / 200);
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
        const ChannelFrame& c = p.tick();
        EXPECT_TRUE(c.keyed);
        EXPECT_EQ(c.note, 0x29);
        EXPECT_EQ(c.key_on, f == 0);
    }
    EXPECT_FALSE(p.tick().keyed);
    // Rendered: 30 frames of a full pulse at 440.40 Hz.
    std::vector<std::string> notes;
    const SongLength length = songLength(image, data, RenderSettings{}, notes);
    const std::vector<int16_t> s = renderSong(image, data, RenderSettings{}, length, notes);
    EXPECT_EQ(s.size(), samplesOf(QUARTER));
    EXPECT_NEAR(amplitude(frames(s, 1, QUARTER - 1), A4), 4656.7, 4656.7 / 100);
    EXPECT_TRUE(notes.empty());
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
    // Every example sounds, and the driver's timing leaves the VRC7 time for
    // every write.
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
        const std::string output = slurp(dir.file("out.txt"));
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << name << output;
        EXPECT_EQ(output.find("dropped"), std::string::npos) << name << output;
        const Wav w = readWav(dir.file(entry.path().stem().string() + ".wav"));
        EXPECT_TRUE(w.valid) << name;
        EXPECT_GT(w.samples.size(), 44100u) << name;
        EXPECT_GT(peak(w.samples), 1000) << name;
    }
}

} // namespace
} // namespace velmoc
