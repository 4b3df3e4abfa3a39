#include "pipeline/run.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pipeline/definition_phase.h"
#include "pipeline/output_files.h"
#include "pipeline/result_table.h"
#include "pipeline/song_header.h"
#include "pipeline/track_loop.h"

namespace velmoc {

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;

// The three files a run may write, in the order they are written.
struct OutputNames {
    bool tone_file = true;
    bool driver_config = true;
};

OutputNames outputsOf(const Run& run) {
    OutputNames o;
    o.tone_file = !run.profile.honours_no_tone_file || run.options.write_tone_file;
    o.driver_config = run.profile.writes_driver_config;
    return o;
}

// Before anything is written: no output may be written over an input or
// over another output, and each name must be one the output can hold.
bool namesAreAccepted(const Run& run, const OutputNames& written, Diagnostics& diag) {
    std::vector<const std::string*> names;
    if (written.tone_file) {
        names.push_back(&run.options.tone_file);
    }
    names.push_back(&run.options.song_file);
    if (written.driver_config) {
        names.push_back(&run.options.config_file);
    }
    auto usable = [&run, &diag] {
        return run.profile.namesAreUsable(run.options, run.song, run.defs, diag);
    };
    if (run.profile.names_checked_first) {
        return usable() && outputsAreSafe(names, run.source.inputs, diag);
    }
    return outputsAreSafe(names, run.source.inputs, diag) && usable();
}

std::string labelHeadOf(const Run& run) {
    switch (run.profile.label_head) {
    case LabelHead::SONG_DATA:
        return SONG_DATA_LABEL;
    case LabelHead::SONG_FILE_BASE_NAME:
        break;
    }
    std::string path, name, ext;
    splitPath(run.options.song_file, path, name, ext);
    return name;
}

void writeSongData(Run& run, Writer& out) {
    const Profile& p = run.profile;
    p.writeSongFileHead(out, run.song, run.lines);
    p.chooseTracks(run.song, run.tracks);
    TrackRun tracks{run.diag, run.song, run.banks, run.stats, run.carry, labelHeadOf(run)};
    writeSongTables(out, tracks.label_head, run.tracks, run.banks);
    // The song data starts in bank 0, wherever the samples left off.
    run.banks.curr_bank = 0;
    tracks.lines = indexTrackLines(run.lines);
    // From here on the tracks read their lines from the index: the line
    // tables, as large as the score, are freed for the tracks' lists.
    const char* score = run.lines[0].filename;
    releaseLineTables(run.source);
    run.lines = nullptr;
    compileTrackList(p, out, tracks, run.tracks, score);
}

// A writer whose bytes go nowhere, for a run that writes no file.
class Discard {
  public:
    Discard() : null_(std::fopen("/dev/null", "wb")) {}
    Discard(const Discard&) = delete;
    Discard& operator=(const Discard&) = delete;
    ~Discard() {
        if (writer_ != nullptr) {
            writer_->flush();
        }
        writer_.reset();
        if (null_ != nullptr) {
            std::fclose(null_);
        }
    }
    Writer& out() {
        if (null_ != nullptr) {
            writer_ = std::make_unique<Writer>(null_);
        } else {
            writer_ = std::make_unique<Writer>(text_);
        }
        return *writer_;
    }

  private:
    std::FILE* null_;
    std::string text_;
    std::unique_ptr<Writer> writer_;
};

// Writes one output, or, for a run that writes no file, makes it and lets
// its bytes go. False when the file could not be created.
template <typename Write>
bool produce(Run& run, Outputs outputs, const std::string& name, bool& written, Write write) {
    if (outputs == Outputs::NOTHING) {
        Discard sink;
        write(sink.out());
        written = true;
        return true;
    }
    return writeOutput(run.diag, name, written, write);
}

// Every phase of a compilation; false when it failed.
bool compileSong(Run& run, Outputs outputs) {
    const Profile& p = run.profile;
    const Options& o = run.options;
    run.lines = p.line_rules.readScore(run.source, run.diag, o.score_file.c_str());
    if (run.lines == nullptr) {
        return false;
    }
    classifyLines(run.lines, 0, p.line_rules, run.source, run.song, run.banks, run.diag);
    const TableMaxima maxima =
        readDefinitions(p, run.lines, run.defs, run.banks, run.source.inputs, run.diag);
    const OutputNames names = outputsOf(run);
    if (!namesAreAccepted(run, names, run.diag)) {
        return false;
    }
    bool tone_written = true;
    if (names.tone_file) {
        if (!produce(run, outputs, o.tone_file, tone_written, [&run, &maxima](Writer& out) {
                writeToneEnvelopeFile(run.profile, out, run.defs, maxima, run.banks, run.song,
                                      run.options.song_file);
            })) {
            return false;
        }
    } else {
        skipToneEnvelopeFile(p, run.defs, maxima, run.banks);
    }
    bool song_written = false;
    if (!produce(run, outputs, o.song_file, song_written,
                 [&run](Writer& out) { writeSongData(run, out); })) {
        return false;
    }
    bool config_written = true;
    if (names.driver_config) {
        if (!produce(run, outputs, o.config_file, config_written, [&run](Writer& out) {
                checkSampleBanks(run.banks, run.diag);
                writeDriverConfig(out, run.song, run.banks);
            })) {
            return false;
        }
    }
    const bool written = tone_written && song_written && config_written;
    if (run.diag.error_reported || !written) {
        if (outputs == Outputs::WRITE) {
            removeRegularFile(o.song_file);
            if (names.tone_file) {
                removeRegularFile(o.tone_file);
            }
            // A driver configuration cut short is no configuration at all.
            if (names.driver_config && !config_written) {
                removeRegularFile(o.config_file);
            }
        }
        return false;
    }
    printResultTable(p.result_table, run.diag.out, run.stats, run.song, run.tracks);
    return true;
}

} // namespace

Run::Run(const Profile& profile, const Options& options, Writer& console)
    : profile(profile), options(options), diag(console, options.language, options.show_warnings) {
    diag.error_texts = profile.error_texts;
    song.include_song_file = options.include_song_file;
    song.n106_track_num = profile.initial_n106_tracks;
}

int compile(const Profile& profile, const Options& options, Writer& console, Outputs outputs,
            InputFiles* read) {
    console.format("%s -> %s\n", options.score_file.c_str(), options.song_file.c_str());
    bool compiled = false;
    std::unique_ptr<Run> run;
    try {
        run = std::make_unique<Run>(profile, options, console);
        compiled = compileSong(*run, outputs);
        if (read != nullptr) {
            *read = run->source.inputs;
        }
    } catch (const std::bad_alloc&) {
        // A score too large for the memory of the machine fails the run like
        // an unreadable one, instead of ending the process without a word.
        Diagnostics diag(console, options.language, options.show_warnings);
        diag.print(TEXT_OUT_OF_MEMORY, options.score_file.c_str());
    }
    Diagnostics diag(console, options.language, options.show_warnings);
    diag.putLine(compiled ? profile.closing_success : profile.closing_failure);
    return compiled ? EXIT_OK : EXIT_FAILED;
}

} // namespace velmoc
