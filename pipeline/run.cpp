#include "pipeline/run.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pipeline/definition_phase.h"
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

// Every phase of a compilation up to its last output; how it ended.
RunEnd compileSong(Run& run, CompilerOutputs& files) {
    const Profile& p = run.profile;
    const Options& o = run.options;
    run.lines = p.line_rules.readScore(run.source, run.diag, o.score_file.c_str());
    if (run.lines == nullptr) {
        return RunEnd::FAILED;
    }
    classifyLines(run.lines, 0, p.line_rules, run.source, run.song, run.banks, run.diag);
    const TableMaxima maxima =
        readDefinitions(p, run.lines, run.defs, run.banks, run.source.inputs, run.diag);
    const OutputNames names = outputsOf(run);
    if (!namesAreAccepted(run, names, run.diag)) {
        return RunEnd::FAILED;
    }
    if (names.tone_file) {
        files.expect(OutputRole::TONE_FILE, o.tone_file);
    }
    files.expect(OutputRole::SONG_DATA, o.song_file);
    if (names.driver_config) {
        files.expect(OutputRole::DRIVER_CONFIG, o.config_file);
    }
    if (names.tone_file) {
        if (!files.produce(OutputRole::TONE_FILE, run.diag, [&run, &maxima](Writer& out) {
                writeToneEnvelopeFile(run.profile, out, run.defs, maxima, run.banks, run.song,
                                      run.options.song_file);
            })) {
            return RunEnd::STOPPED;
        }
    } else {
        skipToneEnvelopeFile(p, run.defs, maxima, run.banks);
    }
    if (!files.produce(OutputRole::SONG_DATA, run.diag,
                       [&run](Writer& out) { writeSongData(run, out); })) {
        return RunEnd::STOPPED;
    }
    if (names.driver_config) {
        if (!files.produce(OutputRole::DRIVER_CONFIG, run.diag, [&run](Writer& out) {
                checkSampleBanks(run.banks, run.diag);
                writeDriverConfig(out, run.song, run.banks);
            })) {
            return RunEnd::STOPPED;
        }
    }
    return !run.diag.error_reported && files.allWhole() ? RunEnd::COMPLETED : RunEnd::FAILED;
}

void takeRecord(Run& run, const CompilerOutputs& files, CompileRecord& record) {
    // Moved, not copied: after a failed allocation nothing more is asked for.
    record.read = std::move(run.source.inputs);
    record.errors = run.diag.errors;
    record.warnings = run.diag.warnings;
    record.stopped_before_outputs = !files.reached();
}

} // namespace

Run::Run(const Profile& profile, const Options& options, Writer& console)
    : profile(profile), options(options), diag(console, options.language, options.show_warnings) {
    diag.error_texts = profile.error_texts;
    song.include_song_file = options.include_song_file;
    song.n106_track_num = profile.initial_n106_tracks;
    source.inputs.folder = options.input_folder;
    source.score_text = options.score_text;
}

int compile(const Profile& profile, const Options& options, Writer& console, Outputs outputs,
            CompileRecord* record) {
    console.format("%s -> %s\n", options.score_file.c_str(), options.song_file.c_str());
    CompilerOutputs files(outputs);
    RunEnd end = RunEnd::FAILED;
    std::unique_ptr<Run> run;
    try {
        run = std::make_unique<Run>(profile, options, console);
        const RunWatch* watch = record != nullptr ? record->watch : nullptr;
        if (watch != nullptr) {
            run->diag.observer = watch->report;
            run->diag.notice_observer = watch->notice;
        }
        end = files.settle(compileSong(*run, files), run->diag);
        if (end == RunEnd::COMPLETED) {
            printResultTable(profile.result_table, console, run->stats, run->song, run->tracks);
        }
        if (watch != nullptr && watch->inspect) {
            watch->inspect(*run);
        }
        if (record != nullptr) {
            takeRecord(*run, files, *record);
        }
    } catch (const std::bad_alloc&) {
        // A score too large for the memory of the machine fails the run like
        // any error: what the run holds goes first, then the outputs are
        // settled by the failure table.
        end = RunEnd::FAILED;
        if (record != nullptr) {
            if (run != nullptr) {
                takeRecord(*run, files, *record);
            }
            record->stopped_before_outputs = !files.reached();
            record->out_of_memory = true;
        }
        run.reset();
        Diagnostics diag(console, options.language, options.show_warnings);
        diag.print(TEXT_OUT_OF_MEMORY, options.score_file.c_str());
        files.settle(end, diag);
    }
    Diagnostics diag(console, options.language, options.show_warnings);
    const bool compiled = end == RunEnd::COMPLETED;
    diag.putLine(compiled ? profile.closing_success : profile.closing_failure);
    return compiled ? EXIT_OK : EXIT_FAILED;
}

} // namespace velmoc
