// The compilation driver of the legacy program: one run's context, every
// phase once and in order, its two output files and the result table.
#pragma once

#include "base/diagnostics.h"
#include "base/options.h"
#include "base/writer.h"
#include "compiler/generator.h"
#include "compiler/statistics.h"
#include "pipeline/legacy_definition_phase.h"
#include "source/classifier.h"
#include "source/reader.h"

namespace velmoc::legacy {

// One legacy compilation, from the score to the last file.
struct Run {
    Run(const Options& options, Writer& console)
        : options(options), diag(console, options.message_flag, options.warning_flag) {
        diag.error_texts = legacy_error_texts;
        song.include_flag = options.include_flag;
        song.n106_track_num = 1; // without "#EX-NAMCO106" track P is still compiled
    }

    const Options options;    // file names and switches
    Diagnostics diag;         // language, warnings, the error flag and the console
    Source source;            // texts and line tables read, and the files they came from
    Song song;                // chips and switches set by the header directives
    Definitions defs;         // definition tables and the samples
    int cur_bank = 0;         // the next free data bank, for the whole run
    CrossTrack carry;         // what one track leaves to the next
    Statistics stats;         // every track's length
    LINE* line_ptr = nullptr; // the score's line table
};

// 0 when every file was written and no error was reported, else -1.
int data_make(Run& run);

// Compiles the score of `options`: announces it, runs the pipeline and prints
// the closing text, which is the same whatever the outcome; the exit status
// tells the outcome.
int compileScore(const Options& options, Writer& console);

} // namespace velmoc::legacy
