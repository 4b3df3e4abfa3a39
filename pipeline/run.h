// The compilation driver of velmoc: one run's context, every phase run once
// and in order, the three output files, and the run's outcome.
#pragma once

#include "base/diagnostics.h"
#include "base/options.h"
#include "base/writer.h"
#include "compiler/generator.h"
#include "compiler/statistics.h"
#include "format/bank.h"
#include "pipeline/definition_phase.h"
#include "source/classifier.h"
#include "source/reader.h"

namespace velmoc {

// One compilation, from the score to the last file. Everything a run reads
// and changes lives here and ends with it; each phase is handed the parts it
// works on.
struct Run {
    Run(const Options& options, Writer& console)
        : options(options), diag(console, options.message_flag, options.warning_flag) {
        song.include_flag = options.include_flag;
    }

    const Options options;    // file names and switches
    Diagnostics diag;         // language, warnings, the error flag and the console
    Source source;            // texts and line tables read, and the files they came from
    Song song;                // chips, tracks and texts set by the header directives
    Banks banks;              // bank choices and the banks entered
    Definitions defs;         // definition tables and the sample image
    CrossTrack carry;         // what one track leaves to the next
    Statistics stats;         // every track's length
    LINE* line_ptr = nullptr; // the score's line table
};

// 0 when every file was written and no error was reported, else -1.
int data_make(Run& run);

// Compiles the score of `options`: announces it, runs the pipeline and prints
// the closing text. Everything goes to `console`. Returns the exit status.
int compileScore(const Options& options, Writer& console);
// The same, giving in `read` every file the run read (the score, included
// scores, samples), for a caller that writes files of its own beside them.
int compileScore(const Options& options, Writer& console, InputFiles& read);

} // namespace velmoc
