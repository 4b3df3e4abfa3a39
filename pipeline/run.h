// One compilation, from the score to the last file, for either program: the
// run's context, every phase once and in order, the output files, the
// result table and the run's outcome. What differs between the programs
// comes from the profile.
#pragma once

#include <functional>

#include "base/diagnostics.h"
#include "base/file.h"
#include "base/options.h"
#include "base/writer.h"
#include "compiler/generator.h"
#include "compiler/statistics.h"
#include "definitions/tables.h"
#include "format/bank.h"
#include "pipeline/output_files.h"
#include "profile/profile.h"
#include "source/classifier.h"
#include "source/reader.h"

namespace velmoc {

// One compilation. Everything a run reads and changes lives here and ends
// with it; each phase is handed the parts it works on.
struct Run {
    Run(const Profile& profile, const Options& options, Writer& console);

    const Profile& profile;      // what differs between the programs
    const Options options;       // file names and switches
    Diagnostics diag;            // language, warnings, the error flag and the console
    Source source;               // texts and line tables read, and the files they came from
    Song song;                   // chips, tracks and texts set by the header directives
    Banks banks;                 // bank choices and the banks entered
    Definitions defs;            // definition tables and the sample image
    CrossTrack carry;            // what one track leaves to the next
    Statistics stats;            // every track's length
    CompiledTracks tracks{};     // the tracks the song data file lists
    LineRecord* lines = nullptr; // the score's line table
};

// What a caller that looks into a run (the checker) is handed: every report
// and notice as it is made, and the run's state once every phase has run.
// Nothing the run prints or writes depends on them.
struct RunWatch {
    std::function<void(const Report&)> report;
    std::function<void(const Notice&)> notice;
    std::function<void(const Run&)> inspect; // not called after want of memory
};

// What a compilation did, for a caller that looks further than the exit
// status (the player, the fuzz targets).
struct CompileRecord {
    const RunWatch* watch = nullptr;    // set by the caller, or none
    InputFiles read;                    // every file the run read: scores, included scores, samples
    long errors = 0;                    // errors reported, numbered or not
    long warnings = 0;                  // numbered warnings made, shown or not
    bool stopped_before_outputs = true; // ended before any output was created (or, for a
                                        // run that writes no file, made)
    bool out_of_memory = false;         // ended for want of memory
};

// Compiles the score of `options` as `profile` says: announces it, runs
// every phase and prints the closing text. Everything goes to `console`.
// Every way the run can fail (an error, a failed write, want of memory)
// ends in the same place, with the failure table applied to the outputs.
// Returns the exit status; `record`, when given, receives what the run did.
int compile(const Profile& profile, const Options& options, Writer& console,
            Outputs outputs = Outputs::WRITE, CompileRecord* record = nullptr);

} // namespace velmoc
