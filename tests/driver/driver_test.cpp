// The 6502 sound driver measured against its model, frame by frame, over
// every example and over random scores of both kinds:
//   driver_tests frames VELMOC EXAMPLES SCRATCH SEED SCORES
//     each track's channel frame, read at each call of chip_update, equals
//     TrackPlayer::tick() of the model;
//   driver_tests writes VELMOC EXAMPLES SCRATCH SEED SCORES
//     each frame's sound-register writes equal DriverModel::nextFrame()
//     and the VRC7 writes of each PLAY paced as the chip needs (skipped,
//     exit 77, while the chip writers are the stand-in).
// Both print the worst PLAY cycles over the examples (with a score whose
// first frame writes more registers than INIT keeps for the first PLAY),
// the stress score (every track of every chip busy) and the random scores. The driver's
// labels are read from VELMOC_DRIVER_LABELS. With VELMOC_DRIVER_PROFILE set
// in the environment they also print the cycles of those worst PLAY calls
// by routine (a driver assembled with ca65 -g names every routine).
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "format/track_layout.h"
#include "play/asm_image.h"
#include "play/driver_image.h"
#include "play/driver_model.h"
#include "play/playback.h"
#include "tests/driver/console.h"
#include "tests/driver/score_generator.h"

namespace fs = std::filesystem;
using namespace velmoc;
using namespace velmoc::drivertest;

namespace {

constexpr int SKIPPED = 77;
constexpr long FRAMES_AFTER_END = 240; // frames played after every track's first end
constexpr long EXAMPLE_FRAMES_MAX = 20000;
constexpr long RANDOM_FRAMES_MAX = 1500;
constexpr int MISMATCHES_SHOWN = 1;

const char* const EXAMPLES[] = {"demo", "fds",  "vrc6", "namco106",
                                "vrc7", "fme7", "mmc5", "all_chips"};

// One song compiled into a folder: the files the image is built from.
struct Compiled {
    bool ok = false;
    std::vector<std::string> files;
    std::string output;
};

Compiled compile(const std::string& velmoc, const fs::path& dir, const std::string& score_name) {
    Compiled c;
    const std::string cmd =
        "cd '" + dir.string() + "' && '" + velmoc + "' " + score_name + " > compile.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    std::ifstream in(dir / "compile.txt");
    c.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    c.ok = WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    const std::string base = fs::path(score_name).stem().string();
    c.files = {(dir / "define.inc").string(), (dir / "effect.h").string(),
               (dir / (base + ".h")).string()};
    return c;
}

// The model's reading of the same files.
struct ModelSong {
    AsmImage image;
    SongData song;
    bool read(const std::vector<std::string>& files, std::vector<std::string>& errors) {
        for (const std::string& f : files) {
            image.read(f);
        }
        return image.finish() && loadSongData(image, song, errors);
    }
};

// The driver's channel frame in the model's terms.
ChannelFrame fromDriver(const FrameRam& f) {
    ChannelFrame c;
    c.keyed = (f.flags & CF_KEYED) != 0;
    c.key_on = (f.flags & CF_KEY_ON) != 0;
    c.sample_stop = (f.flags & CF_SAMPLE_STOP) != 0;
    c.note = f.note;
    c.arp = static_cast<int8_t>(f.arp);
    c.raw = (f.flags & CF_RAW) != 0 ? f.raw_lo | f.raw_hi << 8 : -1;
    c.pitch_offset = static_cast<int16_t>(f.offset_lo | f.offset_hi << 8);
    c.volume = (f.flags & CF_VOLUME) != 0 ? f.volume : -1;
    c.hardware_envelope = (f.flags & CF_HW_ENV) != 0 ? f.hw_env : -1;
    c.tone = (f.flags & CF_TONE) != 0 ? f.tone : -1;
    c.mode = f.mode;
    c.sweep = f.sweep;
    c.effect = (f.flags & CF_EFFECT) != 0 ? f.effect : -1;
    c.driver_m = (f.flags2 & CF2_DRIVER_M) != 0 ? f.driver_m : -1;
    c.driver_w = (f.flags2 & CF2_DRIVER_W) != 0 ? f.driver_w : -1;
    c.since_key = f.since_lo | f.since_hi << 8;
    return c;
}

std::string describe(const ChannelFrame& c, bool keyed_fields) {
    std::ostringstream s;
    s << "keyed " << c.keyed << " key_on " << c.key_on << " note " << c.note << " raw " << c.raw
      << " mode " << c.mode << " sweep " << c.sweep << " effect " << c.effect << " M " << c.driver_m
      << " W " << c.driver_w << " since " << c.since_key << " stop " << c.sample_stop << " EH "
      << c.hardware_envelope;
    if (keyed_fields) {
        s << " volume " << c.volume << " tone " << c.tone << " arp " << c.arp << " offset "
          << c.pitch_offset;
    }
    s << " y";
    for (const Poke& p : c.pokes) {
        s << " " << p.address << "=" << p.value;
    }
    return s.str();
}

// What the driver must give of the model's frame: every field, but of a
// frame without a key only those that the model sets then.
bool sameFrame(const ChannelFrame& model, const ChannelFrame& driver) {
    const long since = std::min(model.since_key, 0xffffL);
    bool same = model.keyed == driver.keyed && model.key_on == driver.key_on &&
                model.note == driver.note && model.raw == driver.raw && model.mode == driver.mode &&
                model.sweep == driver.sweep && model.effect == driver.effect &&
                model.driver_m == driver.driver_m && model.driver_w == driver.driver_w &&
                since == driver.since_key && model.sample_stop == driver.sample_stop &&
                model.hardware_envelope == driver.hardware_envelope &&
                model.pokes.size() == driver.pokes.size();
    for (size_t i = 0; same && i < model.pokes.size(); ++i) {
        same = model.pokes[i].address == driver.pokes[i].address &&
               model.pokes[i].value == driver.pokes[i].value;
    }
    if (same && model.keyed) {
        same = model.volume == driver.volume && model.tone == driver.tone &&
               model.arp == driver.arp && model.pitch_offset == driver.pitch_offset;
    }
    return same;
}

// The PLAY calls' cycles: the worst of all, and the worst after the first
// frame (which starts every track at once).
struct Cycles {
    int64_t worst = 0, worst_later = 0;
    std::string song, song_later;
    void add(int64_t cycles, long frame, const std::string& name) {
        if (cycles > worst) {
            worst = cycles;
            song = name;
        }
        if (frame > 0 && cycles > worst_later) {
            worst_later = cycles;
            song_later = name;
        }
    }
    std::string text() const {
        return std::to_string(worst) + " cycles (" + song + "), after the first frame " +
               std::to_string(worst_later) + " (" + song_later + ")";
    }
};

// The worst PLAY calls' cycles by routine, while VELMOC_DRIVER_PROFILE is set.
struct Profiles {
    bool on = std::getenv("VELMOC_DRIVER_PROFILE") != nullptr;
    Profile frame, worst, worst_later;
    // After each PLAY, with the cycles that Cycles::add has just counted.
    void add(const Cycles& before, const Cycles& after) {
        if (after.worst != before.worst) {
            worst = frame;
        }
        if (after.worst_later != before.worst_later) {
            worst_later = frame;
        }
        frame.clear();
    }
    void print(const std::string& group, const Cycles& cycles, const DriverLabels& labels) {
        if (on) {
            std::cout << group << ": the worst PLAY (" << cycles.song << ") by routine:\n"
                      << worst.text(labels) << group << ": the worst later PLAY ("
                      << cycles.song_later << ") by routine:\n"
                      << worst_later.text(labels);
        }
        worst = Profile{};
        worst_later = Profile{};
    }
};

struct Totals {
    int passed = 0, failed = 0;
    Cycles cycles;
    long frames = 0;
    Profiles profiles;
    // One PLAY's cycles, and its profile when it is the worst.
    void add(int64_t play_cycles, long frame, const std::string& name) {
        const Cycles before = cycles;
        cycles.add(play_cycles, frame, name);
        if (profiles.on) {
            profiles.add(before, cycles);
        }
    }
};

// How many frames a song is played: until every track has met its end,
// and FRAMES_AFTER_END more, at most `cap`.
long framesToPlay(const ModelSong& m, long cap) {
    long longest = 0;
    for (const SongData::Track& t : m.song.tracks) {
        TrackPlayer p(m.image, m.song, t);
        long f = 0;
        while (p.ends() == 0 && p.problem().empty() && f < cap) {
            p.tick();
            ++f;
        }
        longest = std::max(longest, f);
    }
    return std::min(cap, longest + FRAMES_AFTER_END);
}

// Test 1: the channel frames of one song. False on the first difference.
bool compareFrames(const ModelSong& m, const DriverImage& image, const DriverLabels& labels,
                   long frames, const std::string& name, Totals& totals) {
    std::vector<SongData::Track> tracks = m.song.tracks;
    std::sort(tracks.begin(), tracks.end(),
              [](const SongData::Track& a, const SongData::Track& b) { return a.index < b.index; });
    std::vector<TrackPlayer> players;
    for (const SongData::Track& t : tracks) {
        players.emplace_back(m.image, m.song, t);
    }
    DriverRun run(image, labels);
    run.init();
    if (totals.profiles.on) {
        run.profile(&totals.profiles.frame);
    }
    std::string fault;
    for (long frame = 0; frame < frames && fault.empty(); ++frame) {
        size_t next_player = 0;
        size_t pokes_from = 0;
        run.console().writes().clear();
        const int64_t cycles = run.play([&](int track) {
            if (!fault.empty()) {
                return;
            }
            if (next_player >= players.size() || players[next_player].index() != track) {
                fault = "chip_update for track " + std::to_string(track) + " out of order";
                return;
            }
            const ChannelFrame& want = players[next_player++].tick();
            ChannelFrame got = fromDriver(run.frame(track));
            std::vector<LoggedWrite>& writes = run.console().writes();
            for (size_t i = pokes_from; i < writes.size(); ++i) {
                if (!writes[i].from_chips && !isCodeBankWrite(writes[i].address)) {
                    got.pokes.push_back({writes[i].address, writes[i].value});
                }
            }
            pokes_from = writes.size();
            if (!sameFrame(want, got)) {
                fault = "frame " + std::to_string(frame) + " track " + VELMOC_TRACKS.letter(track) +
                        "\n  model:  " + describe(want, want.keyed) +
                        "\n  driver: " + describe(got, want.keyed);
            }
        });
        if (fault.empty() && next_player != players.size()) {
            fault = "frame " + std::to_string(frame) + ": chip_update called for " +
                    std::to_string(next_player) + " of " + std::to_string(players.size()) +
                    " tracks";
        }
        totals.add(cycles, frame, name);
        ++totals.frames;
    }
    if (!fault.empty()) {
        std::cout << name << ": " << fault << "\n";
    }
    return fault.empty();
}

// The VRC7 takes a write to a port 6 cycles after one to its address port
// and 42 after one to its data port: the gap of every two VRC7 writes of a
// PLAY, by their cycles. An empty text when every gap is wide enough.
std::string vrc7Pacing(const std::vector<LoggedWrite>& writes) {
    constexpr uint16_t SELECT = 0x9010, DATA = 0x9030;
    constexpr int64_t SELECT_WAIT = 6, DATA_WAIT = 42;
    const LoggedWrite* last = nullptr;
    for (const LoggedWrite& w : writes) {
        if (w.address != SELECT && w.address != DATA) {
            continue;
        }
        if (last != nullptr &&
            w.cycle - last->cycle < (last->address == DATA ? DATA_WAIT : SELECT_WAIT)) {
            return "a VRC7 write " + std::to_string(w.cycle - last->cycle) +
                   " cycles after the one before";
        }
        last = &w;
    }
    return "";
}

// Test 2: the register writes of one song, frame by frame.
bool compareWrites(const ModelSong& m, const DriverImage& image, const DriverLabels& labels,
                   long frames, const std::string& name, Totals& totals) {
    DriverModel model(m.image, m.song, 0xffffffffu);
    DriverRun run(image, labels);
    run.init();
    if (totals.profiles.on) {
        run.profile(&totals.profiles.frame);
    }
    for (long frame = 0; frame < frames; ++frame) {
        run.console().writes().clear();
        const int64_t cycles = run.play(nullptr);
        totals.add(cycles, frame, name);
        ++totals.frames;
        std::vector<std::string> got, want;
        for (const LoggedWrite& w : run.console().writes()) {
            if (!isCodeBankWrite(w.address)) {
                char text[24];
                std::snprintf(text, sizeof text, "$%04x = $%02x", w.address, w.value);
                got.push_back(text);
            }
        }
        for (const RegisterWrite& w : model.nextFrame()) {
            char text[24];
            std::snprintf(text, sizeof text, "$%04x = $%02x", w.address, w.value);
            want.push_back(text);
        }
        const std::string pacing = vrc7Pacing(run.console().writes());
        if (!pacing.empty()) {
            std::cout << name << ": frame " << frame << ": " << pacing << "\n";
            return false;
        }
        if (got != want) {
            std::cout << name << ": frame " << frame << " differs\n  model: ";
            for (const std::string& w : want) {
                std::cout << " " << w;
            }
            std::cout << "\n  driver:";
            for (const std::string& w : got) {
                std::cout << " " << w;
            }
            std::cout << "\n";
            return false;
        }
    }
    return true;
}

enum class Mode { FRAMES, WRITES };

// Compiles `score_name` in `dir` and compares; a song that does not compile
// is not counted.
void checkSong(Mode mode, const std::string& velmoc, const fs::path& dir,
               const std::string& score_name, const std::string& name, long cap,
               const DriverLabels& labels, Totals& totals) {
    const Compiled c = compile(velmoc, dir, score_name);
    if (!c.ok) {
        return;
    }
    std::vector<std::string> errors;
    DriverImage image;
    ModelSong m;
    if (!buildDriverImage(c.files, builtInDriver(), image, errors) || !m.read(c.files, errors)) {
        // A song too big for the driver's bank 0 is refused, not played.
        std::cout << name << ": no image:";
        for (const std::string& e : errors) {
            std::cout << " " << e;
        }
        std::cout << "\n";
        ++totals.failed;
        return;
    }
    const long frames = framesToPlay(m, cap);
    bool same = false;
    try {
        same = mode == Mode::FRAMES ? compareFrames(m, image, labels, frames, name, totals)
                                    : compareWrites(m, image, labels, frames, name, totals);
    } catch (const std::exception& e) {
        std::cout << name << ": " << e.what() << "\n";
    }
    ++(same ? totals.passed : totals.failed);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "usage: driver_tests frames|writes VELMOC EXAMPLES SCRATCH SEED SCORES\n";
        return 2;
    }
    const Mode mode = std::string(argv[1]) == "writes" ? Mode::WRITES : Mode::FRAMES;
    const std::string velmoc = fs::absolute(argv[2]).string();
    const fs::path examples = argv[3];
    const fs::path scratch = fs::absolute(argv[4]);
    const unsigned seed = static_cast<unsigned>(std::stoul(argv[5]));
    const int scores = std::stoi(argv[6]);
    DriverLabels labels;
    if (!labels.read(VELMOC_DRIVER_LABELS)) {
        std::cerr << VELMOC_DRIVER_LABELS << ": cannot be read\n";
        return 2;
    }
    if (labels.has("core_stub")) {
        std::cout << "the track player is the stand-in: nothing is compared\n";
        return SKIPPED;
    }
    if (mode == Mode::WRITES && labels.has("chips_stub")) {
        std::cout << "the chip writers are the stand-in: the writes are not compared\n";
        return SKIPPED;
    }
    Totals totals;
    std::vector<fs::path> songs;
    for (const char* example : EXAMPLES) {
        songs.push_back(examples / (std::string(example) + ".mml"));
    }
    songs.push_back(VELMOC_DRIVER_FIRST_WRITES);
    songs.push_back(VELMOC_DRIVER_STRESS);
    Cycles examples_cycles;
    for (const fs::path& song : songs) {
        const fs::path dir = scratch / song.stem();
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(song, dir / "song.mml");
        fs::copy_file(examples / "kick.dmc", dir / "kick.dmc");
        if (song == songs.back()) {
            examples_cycles = totals.cycles;
            totals.profiles.print("examples", totals.cycles, labels);
            totals.cycles = Cycles{};
        }
        checkSong(mode, velmoc, dir, "song.mml", song.stem().string(), EXAMPLE_FRAMES_MAX, labels,
                  totals);
        fs::remove_all(dir);
    }
    const int examples_passed = totals.passed;
    const Cycles stress_cycles = totals.cycles;
    totals.profiles.print("stress score", totals.cycles, labels);
    totals.cycles = Cycles{};
    ScoreGenerator generator(seed);
    int compiled = 0;
    for (int i = 0; i < scores; ++i) {
        const ScoreKind kind = i % 2 == 0 ? ScoreKind::CLEAN : ScoreKind::EVERY_COMMAND;
        const fs::path dir = scratch / ("score-" + std::to_string(i));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(examples / "kick.dmc", dir / "kick.dmc");
        std::ofstream(dir / "song.mml") << generator.score(kind, "kick.dmc");
        const int before = totals.passed + totals.failed;
        checkSong(mode, velmoc, dir, "song.mml",
                  "score " + std::to_string(i) + " (seed " + std::to_string(seed) + ")",
                  RANDOM_FRAMES_MAX, labels, totals);
        compiled += totals.passed + totals.failed - before;
        if (totals.passed + totals.failed == before || totals.failed == 0) {
            fs::remove_all(dir);
        }
    }
    totals.profiles.print("random scores", totals.cycles, labels);
    std::cout << "the examples and the stress score: " << examples_passed << " of " << songs.size()
              << " alike\n";
    std::cout << "examples: worst PLAY " << examples_cycles.text() << "\n";
    std::cout << "stress score: worst PLAY " << stress_cycles.text() << "\n";
    std::cout << "random scores: " << compiled << " of " << scores << " compiled; worst PLAY "
              << totals.cycles.text() << "\n";
    std::cout << "frames played: " << totals.frames << "\n";
    std::cout << totals.passed << " passed, " << totals.failed << " failed\n";
    if (totals.failed == 0) {
        fs::remove_all(scratch);
    }
    return totals.failed == 0 ? 0 : 1;
}
