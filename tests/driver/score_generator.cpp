/*
 * Writes random MML scores as text for the driver's tests. score() first draws the chips in use
 * and keeps them in the members, then joins directives, definitions and the tracks. track()
 * strings together passages and repeats built from command() and note(), and command() refers to
 * definitions by the small numbers that definitions() gave them. All draws come from one random
 * sequence that runs on from score to score, so a draw added or removed anywhere shifts everything
 * after it for the same seed.
 */
#include "tests/driver/score_generator.h"

#include <iterator>

namespace velmoc::drivertest {

namespace {

// The registers a "y" may write without touching the driver's own state:
// sound registers, and work RAM that the driver does not use.
const char* const POKE_ADDRESSES[] = {"$4015", "$4011", "$4000", "$9000", "$7ff0", "$4089"};
// Callers index this with a literal pick(8), so those calls must change with the number of
// entries. The "l" command uses pick(3) and reaches just the first three: 4, 8 and 16.
const char* const LENGTHS[] = {"4", "8", "16", "8.", "2", "32", "16^32", "4^8"};

} // namespace

// The values lie between low and high, both included. With `loop` a bar goes in at a random place,
// from before the first value to after the last; without it loop_at is -1, which matches no
// position, and no draw is spent on it.
std::string ScoreGenerator::sequence(int length, int low, int high, bool loop) {
    std::string text = "{";
    const int loop_at = loop ? pick(length + 1) : -1;
    for (int i = 0; i < length; ++i) {
        if (i == loop_at) {
            text += " |";
        }
        text += " " + std::to_string(between(low, high));
    }
    // A bar at the very end would have nothing after it, so one more value follows: length 3 with
    // loop_at 3 gives three values, the bar and a fourth.
    if (loop_at == length) {
        text += " | " + std::to_string(between(low, high));
    }
    return text + " }\n";
}

// The general definitions are numbered 0 to 3 to match the pick(4) in command(). The chip tables
// depend on the chip flags, so score() must draw those before it calls this.
std::string ScoreGenerator::definitions(ScoreKind kind, const std::string& sample) {
    std::string text;
    const bool every = kind == ScoreKind::EVERY_COMMAND;
    for (int n = 0; n < 4; ++n) {
        text += "@" + std::to_string(n) + " = " + sequence(between(1, 6), 0, 3, pick(3) != 0);
        text += "@V" + std::to_string(n) + " = " + sequence(between(1, 10), 0, 15, pick(3) != 0);
        if (every) {
            text += "@EP" + std::to_string(n) + " = " + sequence(between(1, 8), -127, 127, pick(2));
            text += "@EN" + std::to_string(n) + " = " + sequence(between(1, 6), -12, 12, pick(2));
            // The last two numbers mostly stay small; one draw in four takes them from the whole
            // range 0 to 255.
            text += "@MP" + std::to_string(n) + " = { " + std::to_string(pick(3) * between(0, 40)) +
                    " " + std::to_string(pick(4) == 0 ? between(0, 255) : between(0, 9)) + " " +
                    std::to_string(pick(4) == 0 ? between(0, 255) : between(0, 30)) + " }\n";
        }
    }
    if (fds_) {
        text += "@V40 = " + sequence(between(1, 8), 0, 63, true);
        for (int n = 0; n < 2; ++n) {
            text += "@FM" + std::to_string(n) + " = {";
            // Table 0 is a plain ramp from 0 to 63; table 1 steps by two and wraps, so it runs 0,
            // 2, ... 62 twice.
            for (int k = 0; k < 64; ++k) {
                text += " " + std::to_string((k * (n + 1)) % 64);
            }
            text += " }\n";
        }
        text += "@MW0 = {";
        for (int k = 0; k < 32; ++k) {
            text += " " + std::to_string(k % 8);
        }
        text += " }\n@MH0 = { " + std::to_string(pick(4)) + " 100 20 0 }\n";
    }
    if (namco_) {
        for (int n = 0; n < 2; ++n) {
            text += "@N" + std::to_string(n) + " = { " + std::to_string(n) + ",";
            // Steps of n + 3 wrapped to 0..15: table 0 starts 0 3 6 9 12 15 2, table 1 repeats 0 4
            // 8 12.
            for (int k = 0; k < 16; ++k) {
                text += " " + std::to_string((k * (n + 3)) % 16);
            }
            text += " }\n";
        }
    }
    if (vrc7_) {
        text += "@OP0 = { $22 $21 $20 $06 $e4 $d3 $13 $25 }\n";
    }
    text += "@DPCM0 = { \"" + sample + "\", 15 }\n";
    return text;
}

std::string ScoreGenerator::note() {
    static const char* const letters[] = {"c", "d", "e", "f", "g", "a", "b", "c+", "e-"};
    return letters[pick(9)] + std::string(pick(2) != 0 ? LENGTHS[pick(8)] : "");
}

std::string ScoreGenerator::command(char letter, ScoreKind kind) {
    const int clean_choices = 9;
    // Clean scores reach cases 0 to 8 only, so the order of the cases matters: a new clean command
    // belongs among them, with clean_choices raised. The other kind draws 0 to 29, and 29 falls to
    // the default. Notes fill three cases to make them more frequent.
    const int choice = pick(kind == ScoreKind::CLEAN ? clean_choices : 30);
    const std::string n = std::to_string(pick(4));
    switch (choice) {
    case 0:
    case 1:
    case 2:
        return note();
    case 3:
        return "r" + std::string(pick(2) != 0 ? LENGTHS[pick(8)] : "");
    case 4:
        return "v" + std::to_string(pick(16));
    case 5:
        // Definition 40 exists only with fds_. Without it, a P track is there for namco_ and takes
        // an ordinary number.
        return letter == 'P' && fds_ ? "@v40" : "@v" + n;
    case 6:
        return "@" + std::to_string(pick(4));
    case 7:
        return "@@" + n;
    case 8:
        // The absolute octave after the relative step keeps the steps from adding up over a long
        // track.
        return std::string(pick(2) != 0 ? ">" : "<") + "o" + std::to_string(between(2, 6));
    case 9:
        return "EP" + n;
    case 10:
        return "EPOF";
    case 11:
        return "EN" + n;
    case 12:
        return "ENOF";
    case 13:
        return "MP" + n;
    case 14:
        return "MPOF";
    case 15:
        return "D" + std::to_string(between(-127, 126));
    case 16:
        return "s" + std::to_string(pick(16)) + "," + std::to_string(pick(16));
    case 17:
        return "y" +
               std::string(POKE_ADDRESSES[pick(static_cast<int>(std::size(POKE_ADDRESSES)))]) +
               "," + std::to_string(pick(256));
    case 18:
        return "N" + std::to_string(pick(2));
    case 19:
        return "M" + std::to_string(pick(256)) + " W" + std::to_string(pick(32));
    case 20:
        return letter == 'P' && fds_ ? (pick(2) != 0 ? "MH0" : "MHOF")
                                     : "@n" + std::to_string(between(8, 2033));
    case 21:
        return letter == 'P' && fds_
                   ? "EH" + std::to_string(pick(2)) + "," + std::to_string(pick(64))
                   : "w" + std::string(LENGTHS[pick(8)]);
    case 22:
        return "n" + std::to_string(pick(144));
    case 23:
        return "q" + std::to_string(between(1, 8));
    case 24:
        return "@q" + std::to_string(pick(4));
    case 25:
        return "P" + std::to_string(pick(256)) + " FS" + std::to_string(pick(256)) + " FF" +
               std::to_string(pick(256));
    case 26:
        return "k" + std::string(LENGTHS[pick(8)]);
    case 27:
        return "@vr" + n + " @@r" + n;
    case 28:
        return "v" + std::to_string(pick(32));
    default:
        return "l" + std::string(LENGTHS[pick(3)]);
    }
}

std::string ScoreGenerator::passage(char letter, ScoreKind kind, int items) {
    std::string text;
    for (int i = 0; i < items; ++i) {
        text += command(letter, kind) + " ";
    }
    return text;
}

std::string ScoreGenerator::track(char letter, ScoreKind kind) {
    std::string text(1, letter);
    text += " t" + std::to_string(between(90, 240)) + " o4 l8 ";
    const bool every = kind == ScoreKind::EVERY_COMMAND;
    const int parts = between(1, 4);
    // One value more than there are parts: when loop_at equals `parts` the track gets no "L". With
    // two parts, 0 and 1 place it and 2 leaves it out.
    const int loop_at = pick(parts + 1);
    bool driver_repeat_used = false;
    for (int part = 0; part < parts; ++part) {
        if (part == loop_at) {
            text += "L ";
        }
        const int shape = every ? pick(6) : pick(2);
        // At most one repeat of this form goes into a track; a second draw of shape 2 falls
        // through to the plain passage, as do shapes 0, 1 and 5.
        if (shape == 2 && !driver_repeat_used) {
            driver_repeat_used = true;
            text += "|: " + passage(letter, kind, between(1, 5)) +
                    (pick(2) != 0 ? "\\ " + passage(letter, kind, between(1, 3)) : "") + ":|" +
                    std::to_string(between(2, 4)) + " ";
        } else if (shape == 3) {
            text += "[ " + passage(letter, kind, between(1, 4)) +
                    (pick(2) != 0 ? "| " + passage(letter, kind, between(1, 2)) : "") + "]" +
                    std::to_string(between(2, 3)) + " ";
        } else if (shape == 4) {
            text += "NB " + passage(letter, kind, between(1, 5));
        } else {
            text += passage(letter, kind, between(2, 10));
        }
        // A passage may hold nothing but settings, so this note ensures that each part, and thus
        // whatever follows "L", contains a note.
        text += note() + " ";
    }
    return text + "\n";
}

std::string ScoreGenerator::score(ScoreKind kind, const std::string& sample) {
    const bool every = kind == ScoreKind::EVERY_COMMAND;
    fds_ = pick(3) == 0;
    namco_ = pick(3) == 0;
    vrc6_ = pick(3) == 0;
    vrc7_ = pick(3) == 0;
    fme7_ = pick(3) == 0;
    mmc5_ = pick(3) == 0;
    // Drawn even when namco_ is false, but used only when it is true.
    namco_channels_ = between(1, 8);
    std::string text = "#TITLE random\n";
    text += fds_ ? "#EX-DISKFM\n" : "";
    text += namco_ ? "#EX-NAMCO106 " + std::to_string(namco_channels_) + "\n" : "";
    text += vrc6_ ? "#EX-VRC6\n" : "";
    text += vrc7_ ? "#EX-VRC7\n" : "";
    text += fme7_ ? "#EX-FME7\n" : "";
    text += mmc5_ ? "#EX-MMC5\n" : "";
    if (every && pick(2) != 0) {
        text += "#DPCM-RESTSTOP\n";
    }
    std::string letters = "ABCDE";
    letters += vrc7_ ? "GHIJKL" : "";
    letters += vrc6_ ? "MNO" : "";
    // P is shared: it is added once even when both chips are on, and command() then treats it as
    // the fds_ track.
    letters += fds_ || namco_ ? "P" : "";
    if (namco_) {
        // P is the first of these channels, so one fewer letter is taken: 3 channels give P, Q and
        // R, and 1 adds nothing here.
        letters += std::string("QRSTUVW").substr(0, static_cast<size_t>(namco_channels_ - 1));
    }
    letters += fme7_ ? "XYZ" : "";
    letters += mmc5_ ? "ab" : "";
    if (every) {
        // None to two lines; they may name the same letter twice, or one whose track is left out
        // below.
        for (int i = pick(3); i > 0; --i) {
            text += "#SETBANK " +
                    std::string(
                        1, letters[static_cast<size_t>(pick(static_cast<int>(letters.size())))]) +
                    "," + std::to_string(between(1, 6)) + "\n";
        }
    }
    text += definitions(kind, sample);
    for (char letter : letters) {
        // Each track is left out one time in four, so channels without a track are covered as
        // well.
        if (pick(4) != 0) {
            text += track(letter, kind);
        }
    }
    return text;
}

} // namespace velmoc::drivertest
