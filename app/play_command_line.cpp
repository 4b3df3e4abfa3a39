/*
 * Takes the preview's options out of the arguments, compiles the score with the rest, and turns
 * the compiled files into a WAV or an NSF file. runPlay guards compileAndRender, which sets the
 * order: parse, check the output names, compile, check them again against the files the
 * compilation read, then join or render. The checks must come before the writes they protect,
 * since an output name may be another spelling of the score or of a compiled file. PlayOptions
 * carries the choices through these steps, and a step that fails ends the run with a nonzero
 * status.
 */
#include "app/play_command_line.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/command_line.h"
#include "base/file.h"
#include "base/output_file.h"
#include "pipeline/run.h"
#include "play/asm_image.h"
#include "play/driver_image.h"
#include "play/nsf_file.h"
#include "play/playback.h"
#include "play/song_render.h"
#include "play/wav.h"
#include "play/write_dump.h"
#include "source/classifier.h"

namespace velmoc {

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr char PROGRAM[] = "velmoc-play";
// The bound also keeps a count within int, so the cast in parsePlayArguments loses nothing.
constexpr long LOOPS_MAX = 1000000;
constexpr char STANDARD_OUTPUT[] = "-";
// Must stay in lower case: namesAnNsf lowers the letters of the name only, not these. It is also
// the ending of the default NSF name.
constexpr char NSF_EXTENSION[] = ".nsf";

// Printed after the usage that runProgram shows, which is why it can speak of "the switches
// above".
const char PLAY_USAGE[] =
    "\nusage:velmoc-play [switch] <Input File[.MUS]> [<Output File[.h]>] [option]\n"
    "\tthe switches above, and\n"
    "\t-o <file>, --wav <file> : WAV file (default: the score's name with .wav)\n"
    "\t-o <file>.nsf, --nsf : an NSF file instead (default: the score's name with .nsf)\n"
    "\t--loops <n>        : play the looped part n more times, then fade out (default 1)\n"
    "\t--seconds <s>      : stop after s seconds\n"
    "\t--tracks <letters> : play only these tracks (for example ABC)\n"
    "\t--dump-writes <file> : list the driver's register writes (- : standard output)\n"
    "\t(-o<str> without a blank names the tone/envelope file, as for velmoc)\n";

// "--name value" or "--name=value"; true when `args[i]` is the option.
bool optionValue(const std::vector<std::string>& args, size_t& i, const char* name,
                 std::string& value, bool& missing) {
    const std::string& a = args[i];
    const size_t n = std::strlen(name);
    // The next argument is taken whatever it looks like, so "--loops --nsf" gives the value
    // "--nsf". Moving `i` on keeps the caller's loop from reading the value as an argument of its
    // own.
    if (a == name) {
        if (i + 1 >= args.size()) {
            // Still true, so that the caller reports the option instead of passing it on to
            // velmoc.
            missing = true;
            return true;
        }
        value = args[++i];
        return true;
    }
    // The '=' must follow the name directly: "--loops=3" gives "3", while "--loopsx" is not the
    // option. "--wav=" gives an empty value without setting `missing`, so callers test for both.
    if (a.size() > n && a.compare(0, n, name) == 0 && a[n] == '=') {
        value = a.substr(n + 1);
        return true;
    }
    return false;
}

// The whole text must be a decimal count: "3x" stops at the x and is refused, as are "" and "-1".
// A number too large for long comes back from strtol as LONG_MAX, which the upper bound refuses.
// `value` is overwritten even when the result is false.
bool readCount(const std::string& text, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= 0 && value <= LOOPS_MAX;
}

// Fractions and exponents pass, as in "1.5" or "1e2". strtod also reads "inf" and "nan", which the
// test for a finite value turns away. `value` is overwritten even when the result is false.
bool readSeconds(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value) && value >= 0.0 &&
           value <= LENGTH_MAX_SECONDS;
}

void say(Writer& console, const std::string& text) {
    console.put(PROGRAM);
    console.put(": ");
    console.put(text);
    console.put("\n");
}

// Lists the driver model's writes for the rendered length; false when the
// list's file cannot be written whole.
bool dumpList(const AsmImage& image, const SongData& song, const PlayOptions& play,
              const SongLength& length, Writer& console) {
    const uint32_t tracks = playedTracks(song, play.tracks);
    // The list goes through the same writer as the messages, so it keeps its place among them.
    if (play.dump == STANDARD_OUTPUT) {
        dumpWrites(image, song, tracks, length.frames(), console);
        return true;
    }
    const OutputPlace place(play.dump);
    OutputFile file(place);
    if (file.isOpen()) {
        dumpWrites(image, song, tracks, length.frames(), file.out());
    }
    // commit is asked only of a file that opened; a failure to open and a failure to commit give
    // the same message. The caller then stops before it renders.
    if (!file.isOpen() || !file.commit()) {
        say(console, play.dump + " : Can't write file");
        console.flush();
        return false;
    }
    return true;
}

// Keeps the first option given that shapes the WAV file alone.
void noteWavOnly(PlayOptions& play, const char* option) {
    if (play.wav_only.empty()) {
        play.wav_only = option;
    }
}

// Whether `name` ends with ".nsf", in any case.
bool namesAnNsf(const std::string& name) {
    const size_t n = std::strlen(NSF_EXTENSION);
    // At least one byte must stand before the ending, so ".nsf" by itself does not count.
    if (name.size() <= n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        // tolower is undefined for negative values, which the bytes of a name outside ASCII would
        // be where char is signed; hence the cast.
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) !=
            NSF_EXTENSION[i]) {
            return false;
        }
    }
    return true;
}

// The options that shape the WAV file alone, and --wav itself, cannot go
// with an NSF file.
bool checkOutputKind(const PlayOptions& play, bool wav_named, std::string& problem) {
    // Asked once all arguments are read, so the order does not matter: "--nsf --loops 2" and
    // "--loops 2 --nsf" are both refused.
    if (!play.nsf) {
        return true;
    }
    if (wav_named) {
        problem = "--wav names a WAV file: it cannot go with an NSF file";
        return false;
    }
    if (!play.wav_only.empty()) {
        problem = play.wav_only + " is for the WAV file: an NSF file holds the whole song";
        return false;
    }
    return true;
}

} // namespace

// One pass over the arguments, in which an option given again replaces its earlier value. `play`
// and `rest` are filled along the way, so after a false result they hold only what came before the
// wrong option.
bool parsePlayArguments(const std::vector<std::string>& args, PlayOptions& play,
                        std::vector<std::string>& rest, std::string& problem) {
    bool wav_named = false; // --wav gave the name
    for (size_t i = 0; i < args.size(); ++i) {
        std::string value;
        bool missing = false;
        // Bound before optionValue can move `i`, so it still names the option, not its value, in
        // the tests and messages below.
        const std::string& a = args[i];
        if (a == "--nsf") {
            play.nsf = true;
        } else if (a == "-o" || optionValue(args, i, "--wav", value, missing)) {
            // Only a bare "-o" is taken here. "-oname" matches nothing in this chain and goes to
            // `rest`, where velmoc reads it as the name of the tone file.
            if (a == "-o") {
                if (i + 1 >= args.size()) {
                    missing = true;
                } else {
                    value = args[++i];
                }
            }
            if (missing || value.empty()) {
                problem = a + " needs the name of the WAV file";
                return false;
            }
            play.wav = value;
            // Once --wav has been given this stays set, even if a later -o replaces the name;
            // checkOutputKind then refuses any NSF output.
            wav_named = wav_named || a != "-o";
            // The ending chooses the kind for -o alone: "--wav a.nsf" still names a WAV file.
            play.nsf = play.nsf || (a == "-o" && namesAnNsf(value));
        } else if (optionValue(args, i, "--loops", value, missing)) {
            noteWavOnly(play, "--loops");
            long n = 0;
            if (missing || !readCount(value, n)) {
                problem = "--loops needs a count from 0 to " + std::to_string(LOOPS_MAX);
                return false;
            }
            play.loops = static_cast<int>(n);
        } else if (optionValue(args, i, "--seconds", value, missing)) {
            noteWavOnly(play, "--seconds");
            if (missing || !readSeconds(value, play.seconds)) {
                problem = "--seconds needs a number of seconds from 0 to " +
                          std::to_string(LENGTH_MAX_SECONDS);
                return false;
            }
        } else if (optionValue(args, i, "--dump-writes", value, missing)) {
            noteWavOnly(play, "--dump-writes");
            if (missing || value.empty()) {
                problem = "--dump-writes needs a file name (- for standard output)";
                return false;
            }
            play.dump = value;
        } else if (optionValue(args, i, "--tracks", value, missing)) {
            noteWavOnly(play, "--tracks");
            if (missing || value.empty()) {
                problem = "--tracks needs track letters";
                return false;
            }
            // The default mask has every bit set, so it is cleared before the letters add theirs.
            // A second --tracks therefore replaces the first.
            play.tracks = 0;
            for (char c : value) {
                const int track = VELMOC_TRACKS.indexOf(c);
                if (track < 0) {
                    problem = std::string("--tracks: ") + c + " is not a track letter (" +
                              std::string(VELMOC_TRACKS.letters()) + ")";
                    return false;
                }
                // Track indexes 0 and 2 give 1 | 4 = 5; a letter given twice changes nothing.
                play.tracks |= 1u << track;
            }
        } else {
            if (a == "--help" || a == "-h" || a == "-H" || a == "-?" || a == "/h" || a == "/?") {
                play.usage = true;
            }
            // What is not the preview's own keeps its order for parseCommandLine, the help
            // switches included.
            rest.push_back(a);
        }
    }
    return checkOutputKind(play, wav_named, problem);
}

namespace {

// A WAV or NSF file name that would replace another file of the run, or
// something that is not a file: reported, and true.
bool outputIsRefused(const std::string& wav, const PlayOptions& play,
                     const std::vector<const std::string*>& others, Writer& console) {
    const char* kind = play.nsf ? "NSF" : "WAV";
    // Compared as files, not as spellings, so a link to the score or another path to it is caught
    // too.
    for (const std::string* other : others) {
        if (isSameFile(wav, *other)) {
            say(console, wav + " : the " + kind + " file would be written over " + *other);
            return true;
        }
    }
    // Something that exists but is no regular file, such as a folder or a device, is refused; a
    // name that does not exist yet passes.
    if (fileKindOf(wav) == FileKind::OTHER) {
        say(console, wav + " : Don't create file. Stops.");
        return true;
    }
    return false;
}

// The list of writes may not be written over a file around the run or over
// the WAV file.
bool listIsRefused(const std::string& list, const std::string& wav,
                   const std::vector<const std::string*>& others, Writer& console) {
    for (const std::string* other : others) {
        if (isSameFile(list, *other)) {
            say(console, list + " : the list of writes would be written over " + *other);
            return true;
        }
    }
    // Neither file need exist yet: isSameFile then compares the resolved names.
    if (isSameFile(list, wav)) {
        say(console, list + " : the list of writes would be written over " + wav);
        return true;
    }
    return false;
}

// Joins the compiled files with the driver and writes them as the NSF file
// `nsf`; returns the exit status.
int joinAsNsf(const Options& o, const std::string& nsf, Writer& console) {
    DriverImage image;
    SongTexts texts;
    std::vector<uint8_t> file;
    std::vector<std::string> warnings, errors;
    // Each step needs the one before it, so the first failure skips the rest. Warnings and errors
    // gathered up to that point are printed either way.
    const bool made = buildDriverImage({o.config_file, o.tone_file, o.song_file}, builtInDriver(),
                                       image, errors) &&
                      readSongTexts(o.config_file, texts, errors) &&
                      makeNsf(image, texts, file, warnings, errors);
    for (const std::string& w : warnings) {
        say(console, "warning: " + w);
    }
    for (const std::string& e : errors) {
        say(console, e);
    }
    if (!made) {
        say(console, "no NSF file was written");
        console.flush();
        return EXIT_FAILED;
    }
    // Nothing has touched the NSF file up to here, so a failed join leaves an older one as it was.
    if (!writeNsf(nsf, file)) {
        say(console, nsf + " : Can't write file");
        console.flush();
        return EXIT_FAILED;
    }
    // The bank count comes from the driver image alone, the byte count from the whole NSF file.
    console.format("%s: %s, %zu banks of 4 KB (%zu bytes)\n", PROGRAM, nsf.c_str(),
                   image.bytes.size() / IMAGE_BANK_SIZE, file.size());
    return EXIT_OK;
}

// Does the run's work and returns its exit status. Running out of memory is left to runPlay, and
// so is the last flush.
int compileAndRender(const std::vector<std::string>& args, Writer& console) {
    PlayOptions play;
    std::vector<std::string> rest;
    std::string problem;
    if (!parsePlayArguments(args, play, rest, problem)) {
        say(console, problem);
        return EXIT_FAILED;
    }
    const Profile& profile = VELMOC_PROFILE;
    const Invocation inv = parseCommandLine(profile, rest);
    // Any request other than compiling is velmoc's to answer; for the usage, the preview's options
    // are added below it.
    if (inv.request != Request::Compile) {
        const int status = runProgram(profile, inv, console);
        if (inv.request == Request::Usage) {
            console.put(PLAY_USAGE);
        }
        return status;
    }
    const Options& o = inv.options;
    std::string wav = play.wav;
    // Without a name the output goes beside the score: "dir/song.mus" gives "dir/song.wav", or
    // "dir/song.nsf" for an NSF file.
    if (wav.empty()) {
        std::string path, name, ext;
        splitPath(o.score_file, path, name, ext);
        wav = makePath(path, name, play.nsf ? NSF_EXTENSION : ".wav");
    }
    // Only a list that goes to a file of its own can overwrite something, so standard output skips
    // the checks.
    const bool dump_file = !play.dump.empty() && play.dump != STANDARD_OUTPUT;
    const std::vector<const std::string*> outputs = {&o.score_file, &o.song_file, &o.tone_file,
                                                     &o.config_file};
    // First check, against the names known before compiling: a refusal here comes before any
    // compiled file is written.
    if (outputIsRefused(wav, play, outputs, console) ||
        (dump_file && listIsRefused(play.dump, wav, outputs, console))) {
        return EXIT_FAILED;
    }
    // The score is compiled as velmoc compiles it; the WAV file may then
    // not be written over any file that the compilation read.
    putBanner(profile, console);
    CompileRecord record;
    const int status = compile(profile, o, console, Outputs::WRITE, &record);
    console.flush();
    if (status != EXIT_OK) {
        return status;
    }
    // Holds pointers into `record`, whose names must not change while this list is in use.
    std::vector<const std::string*> inputs;
    for (const std::string& input : record.read.names) {
        inputs.push_back(&input);
    }
    // Second check, against the names that only the compilation could supply. A refusal here
    // leaves the compiled files in place.
    if (outputIsRefused(wav, play, inputs, console) ||
        (dump_file && listIsRefused(play.dump, wav, inputs, console))) {
        return EXIT_FAILED;
    }
    if (play.nsf) {
        return joinAsNsf(o, wav, console);
    }
    // The clock starts after the compilation, so the time shown covers reading the compiled files,
    // listing, rendering and writing the WAV file.
    const auto started = std::chrono::steady_clock::now();
    AsmImage image;
    image.read(o.config_file);
    image.read(o.tone_file);
    image.read(o.song_file);
    SongData song;
    std::vector<std::string> errors;
    // The song is loaded only from an image that finished; both error lists are printed whichever
    // step failed.
    const bool read = image.finish() && loadSongData(image, song, errors);
    for (const std::string& e : image.errors()) {
        say(console, e);
    }
    for (const std::string& e : errors) {
        say(console, e);
    }
    if (!read) {
        say(console, "nothing was rendered");
        console.flush();
        return EXIT_FAILED;
    }
    const std::string missing = missingTracks(song, play.tracks);
    if (!missing.empty()) {
        for (char letter : missing) {
            say(console, std::string("--tracks: track ") + letter + " is not in the song");
        }
        say(console, "nothing was rendered");
        console.flush();
        return EXIT_FAILED;
    }
    RenderSettings settings;
    settings.loops = play.loops;
    settings.seconds = play.seconds;
    settings.tracks = play.tracks;
    std::vector<std::string> notes;
    // Worked out once and handed to both the list and the renderer, so the two cover the same
    // length.
    const SongLength song_length = songLength(image, song, settings, notes);
    if (!play.dump.empty() && !dumpList(image, song, play, song_length, console)) {
        return EXIT_FAILED;
    }
    const std::vector<int16_t> samples = renderSong(image, song, settings, song_length, notes);
    for (const std::string& n : notes) {
        say(console, n);
    }
    if (!writeWav(wav, samples, SAMPLE_RATE)) {
        say(console, wav + " : Can't write file");
        console.flush();
        return EXIT_FAILED;
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // One sample counts for one tick of the rate: twice SAMPLE_RATE samples make 2.00 seconds.
    const double length = static_cast<double>(samples.size()) / SAMPLE_RATE;
    console.format("%s: %s, %.2f seconds (rendered in %.3f seconds)\n", PROGRAM, wav.c_str(),
                   length, took);
    return EXIT_OK;
}

} // namespace

int runPlay(const std::vector<std::string>& args, Writer& console) {
    // Remains the result when an exception keeps the assignment below from happening.
    int status = EXIT_FAILED;
    try {
        status = compileAndRender(args, console);
    } catch (const std::bad_alloc&) {
        // A song too long to render in memory: the compiled files stay, and
        // no WAV file was written (its temporary file went with it).
        say(console, "Out of memory: nothing was rendered");
    }
    // A console that could not be written in full fails even a run that otherwise succeeded.
    return console.flush() ? status : EXIT_FAILED;
}

} // namespace velmoc
