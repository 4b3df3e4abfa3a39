// The byte-code of both programs, read back as driver events (the vocabulary
// is in tests/bytecode_events.h). Every row compiles a short score through the
// program's entry point in a folder of its own and reads one track of the song
// data file written: what the analyzer, the expansion and the generator make
// of the score, as the driver will play it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/writer.h"
#include "tests/bytecode_events.h"
#include "tests/unit/test_support.h"

namespace velmoc {
namespace {

using bytecode::Driver;
using namespace std::string_literals;

// How a track without a loop point ends: in a rest that the driver repeats.
const std::string UNLOOPED = " | loop: | rest len 255 | end";

struct Row {
    char track;
    std::string score;
    std::string events; // joined by " | "
};

// The events of `track` after compiling `score` as song.mml, or what went wrong.
std::string eventsOf(Driver driver, char track, const std::string& score) {
    test::ScratchDir dir;
    dir.write("song.mml", score);
    const Profile& profile = driver == Driver::Velmoc ? VELMOC_PROFILE : LEGACY_PROFILE;
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::string console;
    int status = 0;
    {
        Writer out(console);
        status = runProgram(profile, parseCommandLine(profile, {"song.mml"}), out);
    }
    std::filesystem::current_path(home);
    if (status != 0) {
        return "exit status " + std::to_string(status) + ":\n" + console;
    }
    std::ifstream in(dir.file("song.h"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return bytecode::joined(
        bytecode::trackEvents(text.str(), driver, track, bytecode::labelPrefix(driver, "song.h")),
        " | ");
}

void expectRows(Driver driver, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        EXPECT_EQ(eventsOf(driver, row.track, row.score), row.events)
            << "track " << row.track << " of:\n"
            << row.score;
    }
}

// velmoc: o4c is the note code $20; at tempo 120 a quarter note is 30 frames,
// and every frame position is rounded from the exact one.

TEST(VelmocBytecode, StartBytesOfTheTracks) {
    expectRows(Driver::Velmoc, {
                                   {'A', "", "sweep 0,8" + UNLOOPED},
                                   {'B', "", "sweep 0,8" + UNLOOPED},
                                   {'C', "", "tone 15" + UNLOOPED},
                                   {'D', "", "tone 15" + UNLOOPED},
                                   {'E', "", UNLOOPED.substr(3)},
                               });
}

TEST(VelmocBytecode, NotesAndOctaves) {
    expectRows(
        Driver::Velmoc,
        {
            {'E', "E o4 c d e f g a b > c < < b\n",
             "note c4 len 30 | note d4 len 30 | note e4 len 30 | note f4 len 30 | "
             "note g4 len 30 | note a4 len 30 | note b4 len 30 | note c5 len 30 | "
             "note b3 len 30" +
                 UNLOOPED},
            {'E', "E o4 c+ d- e+ b+ c+-+\n",
             "note c+4 len 30 | note c+4 len 30 | note f4 len 30 | note c5 len 30 | "
             "note c+4 len 30" +
                 UNLOOPED},
            // Below o2c only o1a, o1a+ and o1b (codes 13 to 15); the lowest
            // code is 0, the highest 143 ($8f); "n" gives any code.
            {'E', "E o1 a a+ b g o10 b o11 c n12 n143\n",
             "note a1 len 30 | note a+1 len 30 | note b1 len 30 | note c2 len 30 | "
             "note b10 len 30 | note $8f len 30 | note $0c len 30 | note $8f len 30" +
                 UNLOOPED},
            // "K" moves note letters only, not "n".
            {'E', "E o4 n40 K2 c b K-2 c n40\n",
             "note g+4 len 30 | note d4 len 30 | note c+5 len 30 | note a+3 len 30 | "
             "note g+4 len 30" +
                 UNLOOPED},
            // The octave goes on into the next track.
            {'B', "A o5\nB c\n", "sweep 0,8 | note c5 len 30" + UNLOOPED},
            {'E', "#OCTAVE-REV\nE o4 > c < < c\n", "note c3 len 30 | note c5 len 30" + UNLOOPED},
            {'E', "E @n291 @n2033,8\n", "frequency 291 len 30 | frequency 2033 len 15" + UNLOOPED},
            // Nothing after "!" is compiled.
            {'E', "E o4 c4 ! d4\n", "note c4 len 30" + UNLOOPED},
        });
}

TEST(VelmocBytecode, Lengths) {
    expectRows(Driver::Velmoc,
               {
                   // An eighth is 15 frames, a sixteenth 7.5: the ends at 22.5
                   // and 30 round to 23 and 30.
                   {'E', "E o4 c8 c16 c16 c2 c1\n",
                    "note c4 len 15 | note c4 len 8 | note c4 len 7 | note c4 len 60 | "
                    "note c4 len 120" +
                        UNLOOPED},
                   // 24, 36, 84, 100, 16 and 72 counts end at 15, 37.5, 90, 152.5,
                   // 162.5 and 207.5 frames.
                   {'E', "E o4 l8 c c. c4.. c%100 c#10 c2-8\n",
                    "note c4 len 15 | note c4 len 23 | note c4 len 52 | note c4 len 63 | "
                    "note c4 len 10 | note c4 len 45" +
                        UNLOOPED},
                   {'E', "E o4 c4 t150 c4 @t1,240 c4\n",
                    "note c4 len 30 | note c4 len 24 | note c4 len 60" + UNLOOPED},
                   // Over 255 frames a note goes on with waits, a rest with rests.
                   {'E', "E o4 c#600 r#600 w#300\n",
                    "note c4 len 255 | wait len 255 | wait len 90 | rest len 255 | rest len 255 | "
                    "rest len 90 | wait len 255 | wait len 45" +
                        UNLOOPED},
               });
}

TEST(VelmocBytecode, TiesAndSlurs) {
    // A slur takes the next note's length and drops its pitch; a slur at the
    // end joins nothing.
    expectRows(Driver::Velmoc, {
                                   {'E', "E o4 c4&d4^4 r4^4 w8^8 e4&\n",
                                    "note c4 len 90 | rest len 60 | wait len 30 | "
                                    "note e4 len 30" +
                                        UNLOOPED},
                               });
}

TEST(VelmocBytecode, GateAndRelease) {
    expectRows(Driver::Velmoc,
               {
                   // Gates of 15, 1 (30 - 40, at least one), 30 (26 + 5, cut to the
                   // note), 22, 10 and 30; the rest of each note is a key-off.
                   {'E', "E o4 q4 c4 @q40 c4 q7,5 c4 q6 c4 q0,10 c4 q8,0 c4\n",
                    "note c4 len 15 | rest len 15 | note c4 len 1 | rest len 29 | note c4 len 30 | "
                    "note c4 len 22 | rest len 8 | note c4 len 10 | rest len 20 | note c4 len 30" +
                        UNLOOPED},
                   {'E', "E o4 q6 c4 @vr255 c4\n",
                    "note c4 len 22 | rest len 8 | note c4 len 22 | rest len 8" + UNLOOPED},
                   // The release envelope sounds on; the volume is written again
                   // only before a note that follows a release.
                   {'E', "E o4 v10 @vr2 q4 c4 q8 c4 c4\n",
                    "volume 10 | note c4 len 15 | envelope 2 | wait len 15 | volume 10 | "
                    "note c4 len 30 | note c4 len 30" +
                        UNLOOPED},
                   {'E', "E o4 @2 @@r3 q4 c4 c4\n",
                    "tone 2 | note c4 len 15 | tone-envelope 3 | wait len 15 | tone 2 | "
                    "note c4 len 15 | tone-envelope 3 | wait len 15" +
                        UNLOOPED},
                   // With no volume or tone given there is nothing to restore.
                   {'E', "E o4 @vr2 q4 c4 c4\n",
                    "note c4 len 15 | envelope 2 | wait len 15 | note c4 len 15 | envelope 2 | "
                    "wait len 15" +
                        UNLOOPED},
                   {'E', "E o4 @@r3 q4 c4 c4\n",
                    "note c4 len 15 | tone-envelope 3 | wait len 15 | note c4 len 15 | "
                    "tone-envelope 3 | wait len 15" +
                        UNLOOPED},
                   // "k" is the release of a held note (with the release envelope
                   // when there is one), and a key-off after a rest, which goes on
                   // with waits.
                   {'E', "E o4 c4 k4 r4 k%960\n",
                    "note c4 len 30 | rest len 30 | rest len 30 | rest len 255 | wait len 255 | "
                    "wait len 90" +
                        UNLOOPED},
                   {'E', "E o4 c4 k%960\n",
                    "note c4 len 30 | rest len 255 | rest len 255 | rest len 90" + UNLOOPED},
                   {'E', "E o4 v10 @vr2 c4 k4\n",
                    "volume 10 | note c4 len 30 | envelope 2 | wait len 30" + UNLOOPED},
               });
}

TEST(VelmocBytecode, SelfDelay) {
    // The release of d plays c, the note before it; off, or with the notes
    // forgotten, it is a wait again.
    const std::string played = "volume 10 | note c4 len 15 | envelope 2 | wait len 15 | "
                               "volume 10 | note d4 len 15 | envelope 2 | ";
    expectRows(Driver::Velmoc,
               {
                   {'E', "E o4 v10 @vr2 q4 SD1 c4 d4\n", played + "note c4 len 15" + UNLOOPED},
                   {'E', "E o4 v10 @vr2 q4 SD1 c4 SD255 d4\n", played + "wait len 15" + UNLOOPED},
                   {'E', "E o4 v10 @vr2 q4 SD1 c4 SDOF d4\n", played + "wait len 15" + UNLOOPED},
                   {'E', "E o4 v10 @vr2 q4 SD1 c4 SDQR d4\n", played + "wait len 15" + UNLOOPED},
                   // After a driver repeat the notes heard last are those before
                   // the escape: the release of e plays c.
                   {'E', "E o4 v10 @vr2 q4 SD1 |: c4 \\ d4 :|2 e4\n",
                    "volume 10 | rep0: | note c4 len 15 | envelope 2 | wait len 15 | "
                    "repeat-escape to exit0 | volume 10 | note d4 len 15 | envelope 2 | "
                    "note c4 len 15 | repeat-end count 2 to rep0 | exit0: | volume 10 | "
                    "note e4 len 15 | envelope 2 | note c4 len 15" +
                        UNLOOPED},
                   // A release of 300 frames playing the note itself goes on with
                   // its note byte.
                   {'E', "E o4 @@5 @@r6 SD0 @q300 c%528\n",
                    "tone-envelope 5 | note c4 len 30 | tone-envelope 6 | note c4 len 255 | "
                    "note c4 len 45" +
                        UNLOOPED},
               });
}

TEST(VelmocBytecode, VolumeAndTone) {
    expectRows(Driver::Velmoc,
               {
                   // Relative volumes arrive as volumes; after "@v255" they count
                   // from 0.
                   {'E', "E v10 v+ v+3 v-5 v--3 @v255 v+ @v3 @@3 @5\n",
                    "volume 10 | volume 11 | volume 14 | volume 9 | volume 12 | envelope 127 | "
                    "volume 1 | envelope 3 | tone-envelope 3 | tone 5" +
                        UNLOOPED},
                   // On the FDS track P envelopes are $c0 + n, hardware envelopes
                   // mode × 64 + speed.
                   {'P', "#EX-DISKFM\nP v12 @v5 EH1,10 EH0,63 @vr6 o4 q4 c4\n",
                    "volume 12 | envelope 5 | hard-envelope 1,10 | hard-envelope 0,63 | "
                    "note c4 len 15 | envelope 6 | wait len 15" +
                        UNLOOPED},
               });
}

TEST(VelmocBytecode, Effects) {
    expectRows(
        Driver::Velmoc,
        {
            {'E', "E D-5 D5 D0 D126 D255 D-127\n",
             "detune -5 | detune 5 | detune 0 | detune 126 | detune 127 | detune -127" + UNLOOPED},
            {'E', "E s3,4 s15,0 MP5 MP255 MPOF EP7 EP255 EPOF EN9 EN255 ENOF\n",
             "sweep 3,4 | sweep 15,0 | lfo 5 | lfo off | lfo off | pitch-envelope 7 | "
             "pitch-envelope off | pitch-envelope off | note-envelope 9 | "
             "note-envelope off | note-envelope off" +
                 UNLOOPED},
            {'P', "#EX-DISKFM\nP MH3 MHOF MH255\n",
             "hard-effect 3 | hard-effect off | hard-effect off" + UNLOOPED},
            {'B', "B FS10 FSOF FS255 FF20\n",
             "sweep 0,8 | fm-lfo-fs 10 | fm-lfo-fs off | fm-lfo-fs off | fm-lfo-ff 20" + UNLOOPED},
        });
}

TEST(VelmocBytecode, PanAndDriverValues) {
    expectRows(Driver::Velmoc,
               {
                   // "x" bytes are read as the driver reads them.
                   {'E', "E P$35 PL2 PC7 PR9 W4 M6 N1 y$4015,$10f x$9a,$1b0\n",
                    "pan $35 | pan $25 | pan $77 | pan $79 | driver-w 4 | driver-m 6 | mode 1 | "
                    "write $4015 $0f | byte $9a | byte $b0" +
                        UNLOOPED},
                   // "PR" keeps the high half that the last track's pan left.
                   {'F', "E P$35\nF PR1\n", "pan $31" + UNLOOPED},
               });
}

TEST(VelmocBytecode, RepeatsAndTuplets) {
    expectRows(
        Driver::Velmoc,
        {
            {'E', "E o4 [c | d]3 e\n",
             "note c4 len 30 | note d4 len 30 | note c4 len 30 | note d4 len 30 | "
             "note c4 len 30 | note e4 len 30" +
                 UNLOOPED},
            // Sixteenths of 7.5 frames: 8 and 7 in turn.
            {'E', "E o4 l16 [c [d | e]2 f]2\n",
             "note c4 len 8 | note d4 len 7 | note e4 len 8 | note d4 len 7 | note f4 len 8 | "
             "note c4 len 7 | note d4 len 8 | note e4 len 7 | note d4 len 8 | note f4 len 7" +
                 UNLOOPED},
            // Three in a quarter (10 frames), five in a half (12 frames,
            // rests too); a tie inside keeps only its place.
            {'E', "E o4 {c d e}4 {c r e d c}2 {c ^8 d}4\n",
             "note c4 len 10 | note d4 len 10 | note e4 len 10 | note c4 len 12 | "
             "rest len 12 | note e4 len 12 | note d4 len 12 | note c4 len 12 | "
             "note c4 len 15 | note d4 len 15" +
                 UNLOOPED},
            // The tuplet is shared again on every pass: 7.5 frames each.
            {'E', "E o4 [{d e}8 | f]3\n",
             "note d4 len 8 | note e4 len 7 | note f4 len 30 | note d4 len 8 | "
             "note e4 len 7 | note f4 len 30 | note d4 len 8 | note e4 len 7" +
                 UNLOOPED},
        });
}

TEST(VelmocBytecode, DriverRepeats) {
    expectRows(Driver::Velmoc,
               {
                   {'E', "E o4 |: c \\ d :|3 e\n",
                    "rep0: | note c4 len 30 | repeat-escape to exit0 | note d4 len 30 | "
                    "repeat-end count 3 to rep0 | exit0: | note e4 len 30" +
                        UNLOOPED},
                   {'E', "E o4 |: c :|2 |: d :|127\n",
                    "rep0: | note c4 len 30 | repeat-end count 2 to rep0 | exit0: | rep1: | "
                    "note d4 len 30 | repeat-end count 127 to rep1 | exit1:" +
                        UNLOOPED},
                   // Written once per pass of the compile-time repeat.
                   {'E', "E o4 [|: c :|2]2\n",
                    "rep0: | note c4 len 30 | repeat-end count 2 to rep0 | exit0: | rep1: | "
                    "note c4 len 30 | repeat-end count 2 to rep1 | exit1:" +
                        UNLOOPED},
                   // Each pass plays 16 frames for 15.625: the note after the
                   // repeat ends at the exact 76.875, so it lasts 29.
                   {'E', "E o4 |: c%25 :|3 c4\n",
                    "rep0: | note c4 len 16 | repeat-end count 3 to rep0 | exit0: | "
                    "note c4 len 29" +
                        UNLOOPED},
               });
}

TEST(VelmocBytecode, LoopPointAndBanks) {
    expectRows(Driver::Velmoc,
               {
                   {'E', "E o4 c4 L d4\n", "note c4 len 30 | loop: | note d4 len 30 | end"},
                   {'E', "E o4 c4 NB d4 NB5 e4\n",
                    "note c4 len 30 | bank-jump to bank1 | .bank 1 | .org $a000 | bank1: | "
                    "note d4 len 30 | bank-jump to bank5 | .bank 5 | .org $a000 | bank5: | "
                    "note e4 len 30" +
                        UNLOOPED},
               });
}

// velmoc-legacy: o4c is $30; no track starts with bytes of its own; frame
// positions are truncated.

TEST(LegacyBytecode, NotesAndOctaves) {
    expectRows(Driver::Legacy,
               {
                   {'A', "B c\n", UNLOOPED.substr(3)},
                   {'A', "A o4 c d e f g a b > c < < b\n",
                    "note c4 len 30 | note d4 len 30 | note e4 len 30 | note f4 len 30 | "
                    "note g4 len 30 | note a4 len 30 | note b4 len 30 | note c5 len 30 | "
                    "note b3 len 30" +
                        UNLOOPED},
                   {'A', "A o0 a a+ b g o9 b o10 c n12 n143\n",
                    "note a0 len 30 | note a+0 len 30 | note b0 len 30 | note c1 len 30 | "
                    "note b9 len 30 | note $8f len 30 | note $0c len 30 | note $8f len 30" +
                        UNLOOPED},
                   {'B', "A o3\nB c > c\n", "note c3 len 30 | note c4 len 30" + UNLOOPED},
                   {'A', "#OCTAVE-REV\nA o4 > c\n", "note c3 len 30" + UNLOOPED},
                   // "@n" keeps eleven bits: 4000 is 1952.
                   {'A', "A @n291,8 @n4000,8\n",
                    "frequency 291 len 15 | frequency 1952 len 15" + UNLOOPED},
                   {'A', "A o4 c ! d\n", "note c4 len 30" + UNLOOPED},
               });
}

TEST(LegacyBytecode, Lengths) {
    expectRows(Driver::Legacy,
               {
                   // 15.625 frames each: the ends at 15.625, 31.25, 46.875 and
                   // 62.5 truncate to 15, 31, 46 and 62.
                   {'A', "A o4 c%25 c%25 c%25 c%25\n",
                    "note c4 len 15 | note c4 len 16 | note c4 len 15 | note c4 len 16" + UNLOOPED},
                   {'A', "A o4 c t60 c t150 c#30\n",
                    "note c4 len 30 | note c4 len 60 | note c4 len 30" + UNLOOPED},
                   {'A', "A o4 c%960 r%960 w%480 q4 c%960\n",
                    "note c4 len 255 | wait len 255 | wait len 90 | rest len 255 | rest len 255 | "
                    "rest len 90 | wait len 255 | wait len 45 | note c4 len 255 | wait len 45 | "
                    "rest len 255 | rest len 45" +
                        UNLOOPED},
                   {'A', "A o4 c4^8 r4^8 w8^8 c4&d4\n",
                    "note c4 len 45 | rest len 45 | wait len 30 | note c4 len 60" + UNLOOPED},
                   // Nothing is joined over a loop point or to the end of the track.
                   {'A', "A o4 c4 & L d4 &\n", "note c4 len 30 | loop: | note d4 len 30 | end"},
                   // A rest of negative frames writes nothing; the note after it
                   // starts 5 frames earlier.
                   {'A', "A o4 c r%-8 c\n", "note c4 len 30 | note c4 len 30" + UNLOOPED},
               });
}

TEST(LegacyBytecode, GateAndRelease) {
    expectRows(Driver::Legacy,
               {
                   // Gates of 3, 25, 18 ("@q-5" is q5 in frames: 30 × 5 / 8), 1, 1
                   // and 1 (30 × 100000000 overflows), then the full note.
                   {'A', "A o4 q1 c4 @q5 c4 @q-5 c4 @q40 c4 @q0 c4 @q-100000000 c4 q8 c4\n",
                    "note c4 len 3 | rest len 27 | note c4 len 25 | rest len 5 | note c4 len 18 | "
                    "rest len 12 | note c4 len 1 | rest len 29 | note c4 len 1 | rest len 29 | "
                    "note c4 len 1 | rest len 29 | note c4 len 30" +
                        UNLOOPED},
                   // Under "q8" a note starts with the release envelope still in
                   // force; under "q4" the volume comes first.
                   {'A', "A o4 v10 @vr2 q4 c4 q8 c4 q4 c4\n",
                    "volume 10 | note c4 len 15 | envelope 2 | wait len 15 | note c4 len 30 | "
                    "volume 10 | note c4 len 15 | envelope 2 | wait len 15" +
                        UNLOOPED},
                   // Without a volume nothing is restored; "@vr255" turns the release
                   // envelope off.
                   {'A', "A o4 @vr2 q4 c4 c4 @vr255 c4\n",
                    "note c4 len 15 | envelope 2 | wait len 15 | note c4 len 15 | envelope 2 | "
                    "wait len 15 | note c4 len 15 | rest len 15" +
                        UNLOOPED},
               });
}

TEST(LegacyBytecode, VolumeAndTone) {
    expectRows(
        Driver::Legacy,
        {
            // "v+" has no lower bound: -3 keeps its low five bits (29).
            {'A', "A v2 v+-5 v31 v+0 @v5 @v255\n",
             "volume 2 | volume 29 | volume 31 | volume 31 | envelope 5 | envelope 127" + UNLOOPED},
            // On P volumes keep six bits, envelopes are $c0 + n and tones
            // $83 + 4n.
            {'P', "#EX-DISKFM\n#EX-NAMCO106 1\nP v60 @3 @0 @1 @@5 @v5 @vr6 q4 o4 c4\n",
             "volume 60 | tone 3 | tone 0 | tone 1 | tone-envelope 5 | envelope 5 | "
             "note c4 len 15 | envelope 6 | wait len 15" +
                 UNLOOPED},
            // On F a hardware envelope has the values of an envelope:
            // 1 × 64 + 5, 0 × 64 + 63 and 1 × 64 + (70 & 63).
            {'F', "#EX-DISKFM\nF EH1,5 EH0,63 EH1,70\n",
             "envelope 69 | envelope 63 | envelope 70" + UNLOOPED},
        });
}

TEST(LegacyBytecode, EffectsAndDriverValues) {
    expectRows(
        Driver::Legacy,
        {
            {'A', "A D-5 D5 D0 D255 MP3 MP255 MPOF EP4 EPOF EN5 ENOF s3,5 s15,0\n",
             "detune -5 | detune 5 | detune 0 | detune 127 | lfo 3 | lfo off | lfo off | "
             "pitch-envelope 4 | pitch-envelope off | note-envelope 5 | "
             "note-envelope off | sweep 3,5 | sweep 15,0" +
                 UNLOOPED},
            {'B', "B FS10 FSOF FF20\n", "fm-lfo-fs 10 | fm-lfo-fs off | fm-lfo-ff 20" + UNLOOPED},
            {'E', "E N1 N0\n", "mode 1 | mode 0" + UNLOOPED},
            {'C', "C P53 PL2 PR9 PC7 W3 M4 y16405,128 x$9a,$19b\n",
             "pan $35 | pan $25 | pan $29 | pan $77 | driver-w 3 | driver-m 4 | "
             "write $4015 $80 | byte $9a | byte $9b" +
                 UNLOOPED},
            {'D', "C P53\nD PL1\n", "pan $15" + UNLOOPED},
        });
}

TEST(LegacyBytecode, RepeatsAndTuplets) {
    expectRows(Driver::Legacy,
               {
                   {'A', "A o4 [c | d]3 [[e]2 f]2\n",
                    "note c4 len 30 | note d4 len 30 | note c4 len 30 | note d4 len 30 | "
                    "note c4 len 30 | note e4 len 30 | note e4 len 30 | note f4 len 30 | "
                    "note e4 len 30 | note e4 len 30 | note f4 len 30" +
                        UNLOOPED},
                   // Only notes share a tuplet; rests keep their length, and so does
                   // a tie, which lengthens the note before it.
                   {'A', "A o4 {c d r}4 {c ^8 d}4\n",
                    "note c4 len 15 | note d4 len 15 | rest len 30 | note c4 len 30 | "
                    "note d4 len 15" +
                        UNLOOPED},
                   // Code 128 (o9c) and the wait keep their 12 counts; n20 and n30
                   // end at 22.5 and 45 frames.
                   {'A', "A {o9c16 n20 w16 n30}4\n",
                    "note c9 len 7 | note e2 len 15 | wait len 8 | note $1e len 15" + UNLOOPED},
                   {'A', "A o4 {}4 {r r}4 {c d e}4\n",
                    "rest len 30 | rest len 30 | note c4 len 10 | note d4 len 10 | note e4 len 10" +
                        UNLOOPED},
               });
}

TEST(LegacyBytecode, DriverRepeatsLoopPointAndBanks) {
    expectRows(Driver::Legacy,
               {
                   {'A', "A o4 |: c \\ d :|3 e |: c :|127\n",
                    "rep0: | note c4 len 30 | repeat-escape to exit0 | note d4 len 30 | "
                    "repeat-end count 3 to rep0 | exit0: | note e4 len 30 | rep1: | "
                    "note c4 len 30 | repeat-end count 127 to rep1 | exit1:" +
                        UNLOOPED},
                   // The body's 15.625 frames count 15 on every pass: the note
                   // after it spans 45.625 to 75.625.
                   {'A', "A o4 |: c%25 :|3 c\n",
                    "rep0: | note c4 len 15 | repeat-end count 3 to rep0 | exit0: | "
                    "note c4 len 30" +
                        UNLOOPED},
                   // After "L" lengths come from the positions counted from it.
                   {'A', "A o4 c%25 L c%25 r%25 w%25 c%25\n",
                    "note c4 len 15 | loop: | note c4 len 15 | rest len 16 | wait len 15 | "
                    "note c4 len 16 | end"},
                   // Data banks are numbered through the run, whatever "NB" says.
                   {'A', "A o4 c NB5 d\nB NB\n",
                    "note c4 len 30 | bank-jump to bank0 | .bank DATA_BANK+0 | .org $4000 | "
                    "bank0: | note d4 len 30" +
                        UNLOOPED},
                   {'B', "A o4 c NB5 d\nB NB\n",
                    "bank-jump to bank1 | .bank DATA_BANK+1 | .org $4000 | bank1:" + UNLOOPED},
               });
}

// The reader itself on text that no program writes: nothing is passed over.
TEST(BytecodeReader, ShowsWhatFitsNoEvent) {
    const std::string text = "songdata_00:\t;Trk A\n"
                             "\tdb\t$20\n"
                             "other_lp:\n"
                             "\tdb\t$fe,$95,$a1,$9f,$fb,$80\n"
                             "\tdw\tsongdata_01_lp_0000\n"
                             "\tdb\t$ee,bank(x)\n"
                             "\tdw\tx\n"
                             "\tinclude\tx\n"
                             "\tdb\t$f6,$00,$08,$01\n"
                             "\n\t.bank\t3\n"
                             "songdata_01:\n";
    EXPECT_EQ(bytecode::joined(bytecode::trackEvents(text, Driver::Velmoc, 'A', "songdata"), " | "),
              "byte $20 | other_lp: | byte $fe | byte $95 | byte $a1 | byte $9f | byte $fb | "
              "byte $80 | dw songdata_01_lp_0000 | byte $ee | db bank(x) | dw x | "
              "line include x | byte $f6 | byte $00 | byte $08 | byte $01");
    EXPECT_EQ(bytecode::trackEvents(text, Driver::Velmoc, 'C', "songdata"),
              std::vector<std::string>{"no track songdata_02"});
    // The hardware effect is velmoc's only.
    EXPECT_EQ(
        bytecode::joined(
            bytecode::trackEvents("song_00:\n\tdb\t$f3,$01\n", Driver::Legacy, 'A', "song"), " | "),
        "byte $f3 | byte $01");
}

} // namespace
} // namespace velmoc
