#include "pipeline/run.h"

#include <memory>
#include <new>
#include <string>

#include "compiler/track_loop.h"
#include "definitions/songinfo.h"
#include "pipeline/song_header.h"

namespace velmoc {

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr unsigned char FIRST_PRINTABLE = 0x20; // the bytes below it are control bytes

// An output is never written over a file the run has read, nor over another
// output; the first such name is reported.
bool outputsAreSafe(const Run& run) {
    const std::string* outputs[] = {&run.options.ef_name, &run.options.fname[1],
                                    &run.options.inc_name};
    for (const std::string* output : outputs) {
        for (const std::string& input : run.source.inputs.names) {
            if (isSameFile(*output, input)) {
                run.diag.out.format(run.diag.consoleText(TEXT_OUTPUT_IS_INPUT), output->c_str());
                return false;
            }
        }
    }
    for (size_t i = 0; i < std::size(outputs); ++i) {
        for (size_t j = i + 1; j < std::size(outputs); ++j) {
            if (isSameFile(*outputs[i], *outputs[j])) {
                run.diag.out.format(run.diag.consoleText(TEXT_OUTPUTS_SAME_NAME),
                                    outputs[j]->c_str());
                return false;
            }
        }
    }
    return true;
}

// The include line writes the song data file's name between double quotes:
// a quote or a control byte in it, or a final backslash (which would escape
// the closing quote), would leave a line the assembler cannot read.
bool isQuotable(const std::string& name) {
    for (const char c : name) {
        if (c == '"' || static_cast<unsigned char>(c) < FIRST_PRINTABLE) {
            return false;
        }
    }
    return name.empty() || name.back() != '\\';
}

bool namesAreUsable(const Run& run) {
    const std::string& song_file = run.options.fname[1];
    if (run.song.include_flag != 0 && !isQuotable(song_file)) {
        run.diag.out.format(run.diag.consoleText(TEXT_NAME_NOT_FOR_OUTPUT), song_file.c_str());
        return false;
    }
    return true;
}

// Creates, writes and closes one output file. False when it could not be
// created (the run stops there); `written` tells whether every byte of it
// reached the file.
template <typename Write>
bool writeOutput(Run& run, const std::string& name, bool& written, Write write) {
    OutputFile file(name);
    if (!file.isOpen()) {
        run.diag.print(TEXT_DONT_CREATE_FILE, name.c_str());
        return false;
    }
    write(file.out());
    written = file.close();
    if (!written) {
        run.diag.print(TEXT_CANT_WRITE_FILE, name.c_str());
    }
    return true;
}

void writeSongData(Run& run, Writer& out, int trk_flag[TRACK_MAX]) {
    writeSongInfo(out, run.song);
    setActiveTracks(run.song, trk_flag);
    writeSongTables(out, trk_flag, run.banks);
    run.banks.curr_bank = 0;
    TrackRun tracks{run.diag, run.song, run.banks, run.stats, run.carry};
    tracks.lines = indexTrackLines(run.line_ptr);
    // From here on the tracks read their lines from the index: the line
    // tables, as large as the score, are freed for the tracks' lists.
    const char* score = run.line_ptr[0].filename;
    releaseLineTables(run.source);
    run.line_ptr = nullptr;
    TrackStages stages;
    stages.prepared = [trk_flag](int trk) { return trk_flag[trk] != 0; };
    stages.analyse = [score, &tracks](int trk, AnalysedTrack& work, int32_t octave) {
        return analyseTrack(trk, work, octave, score, tracks);
    };
    stages.finish = [score, &tracks](int, AnalysedTrack& work, TimedTrack& timed) {
        timed.totals = finishTrack(work, timed.records, score, tracks);
    };
    stages.write = [&out, &run, &tracks, trk_flag](int trk, TimedTrack* timed) {
        placeTrackBank(out, trk, trk_flag, run.banks, run.diag);
        if (timed != nullptr) {
            writeTrackData(out, trk, timed->records, timed->totals, tracks);
        }
    };
    compileTracks(TRACK_MAX, stages);
}

void printStatistics(const Run& run, const int trk_flag[TRACK_MAX]) {
    Writer& out = run.diag.out;
    out.put("\n");
    out.put("-------+---------------+---------------+\n"
            "Track  |     Total     |     Loop      |\n"
            " Symbol|(count)|(frame)|(count)|(frame)|\n"
            "-------+-------+-------+-------+-------+\n");
    for (int trk = 0; trk < TRACK_MAX; ++trk) {
        if (trk_flag[trk] != 0) {
            display_counts_sub(out, run.stats, trk, str_track[trk]);
        }
    }
    out.put("-------+-------+-------+-------+-------+\n");
}

} // namespace

int data_make(Run& run) {
    const Options& o = run.options;
    run.line_ptr = readMmlFile(run.source, run.diag, o.fname[0].c_str());
    if (run.line_ptr == nullptr) {
        return -1;
    }
    getLineStatus(run.line_ptr, 0, run.source, run.song, run.banks, run.diag);
    const TableMaxima maxima =
        readDefinitions(run.line_ptr, run.defs, run.banks, run.source.inputs, run.diag);
    if (!outputsAreSafe(run) || !namesAreUsable(run)) {
        return -1;
    }
    bool effect_written = false;
    bool song_written = false;
    bool config_written = false;
    if (!writeOutput(run, o.ef_name, effect_written, [&run, &maxima](Writer& out) {
            writeToneEnvelopeFile(out, run.defs, maxima, run.banks, run.song, run.options.fname[1]);
        })) {
        return -1;
    }
    int trk_flag[TRACK_MAX] = {};
    if (!writeOutput(run, o.fname[1], song_written,
                     [&run, &trk_flag](Writer& out) { writeSongData(run, out, trk_flag); })) {
        return -1;
    }
    if (!writeOutput(run, o.inc_name, config_written, [&run](Writer& out) {
            checkSampleBanks(run.banks, run.diag);
            writeDriverConfig(out, run.song, run.banks);
        })) {
        return -1;
    }
    const bool written = effect_written && song_written && config_written;
    if (run.diag.error_flag != 0 || !written) {
        removeRegularFile(o.fname[1]);
        removeRegularFile(o.ef_name);
        // A driver configuration cut short is no configuration at all.
        if (!config_written) {
            removeRegularFile(o.inc_name);
        }
        return -1;
    }
    printStatistics(run, trk_flag);
    return 0;
}

int compileScore(const Options& options, Writer& console) {
    InputFiles read;
    return compileScore(options, console, read);
}

int compileScore(const Options& options, Writer& console, InputFiles& read) {
    console.format("%s -> %s\n", options.fname[0].c_str(), options.fname[1].c_str());
    int result = -1;
    std::unique_ptr<Run> run;
    try {
        run = std::make_unique<Run>(options, console);
        result = data_make(*run);
        read = run->source.inputs;
    } catch (const std::bad_alloc&) {
        // A score too large for the memory of the machine fails the run like
        // an unreadable one, instead of ending the process without a word.
        Diagnostics diag(console, options.message_flag, options.warning_flag);
        diag.print(TEXT_OUT_OF_MEMORY, options.fname[0].c_str());
    }
    Diagnostics diag(console, options.message_flag, options.warning_flag);
    diag.putLine(result == 0 ? TEXT_COMPLETED : TEXT_COMPILATION_FAILED);
    return result == 0 ? EXIT_OK : EXIT_FAILED;
}

} // namespace velmoc
