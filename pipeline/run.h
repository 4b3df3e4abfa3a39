// One compilation, from the score to the last file, for either program: the
// run's context, every phase once and in order, the output files, the
// result table and the run's outcome. What differs between the programs
// comes from the profile.
#pragma once

#include "base/diagnostics.h"
#include "base/file.h"
#include "base/options.h"
#include "base/writer.h"
#include "compiler/generator.h"
#include "compiler/statistics.h"
#include "definitions/tables.h"
#include "format/bank.h"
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

// Whether a compilation writes its files or only reports what it finds.
enum class Outputs {
    WRITE,   // the output files, as the command line names them
    NOTHING, // every phase runs, but no file is created, changed or removed
};

// Compiles the score of `options` as `profile` says: announces it, runs
// every phase and prints the closing text. Everything goes to `console`.
// Returns the exit status. `read`, when given, receives every file the run
// read (the score, included scores, samples).
int compile(const Profile& profile, const Options& options, Writer& console,
            Outputs outputs = Outputs::WRITE, InputFiles* read = nullptr);

} // namespace velmoc
