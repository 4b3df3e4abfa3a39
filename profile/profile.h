// What differs between the two programs, velmoc and velmoc-legacy: each
// difference is data here, or, where a step really differs, a small
// function of a lower layer named for what it does. The pipeline runs one
// sequence of steps for both and asks the profile wherever they part.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/diagnostics.h"
#include "base/file.h"
#include "base/messages.h"
#include "base/options.h"
#include "base/writer.h"
#include "compiler/analyzer.h"
#include "compiler/expansion.h"
#include "compiler/generator.h"
#include "compiler/timing.h"
#include "definitions/tables.h"
#include "definitions/walk.h"
#include "format/bank.h"
#include "format/track_layout.h"
#include "source/classifier.h"
#include "source/reader.h"

namespace velmoc {

// Which tracks a song compiles: entry t is 1 for track t.
using CompiledTracks = std::array<int, TRACK_COUNT>;

// How the labels of the song data begin.
enum class LabelHead {
    SONG_DATA,           // "songdata" for every song
    SONG_FILE_BASE_NAME, // the song data file's name without folder and extension
};

// The parts of the tone/envelope file, each written by the definition
// phase in the order a profile lists them.
enum class ToneFileSection {
    SONG_FILE_INCLUDE,           // ".include" of the song data file, with -i or #EFFECT-INCLUDE
    DUTY_ENVELOPES,              // "@n"
    VOLUME_ENVELOPES,            // "@Vn"
    PITCH_ENVELOPES,             // "@EPn"
    NOTE_ENVELOPES,              // "@ENn"
    LFOS,                        // "@MPn"
    FDS_TONES,                   // "@FMn"
    FDS_TONES_AND_EMPTY_EFFECTS, // "@FMn", then the two effect labels, empty
    FDS_HARD_EFFECTS,            // "@MHn"
    FDS_EFFECT_WAVES,            // "@MWn"
    N106_TONES,                  // "@Nn" with the channel count
    VRC7_TONES,                  // "@OPn"
    SAMPLE_TABLE,                // "@DPCMn" rows
    SAMPLE_BYTES,                // the sample image in its banks, then back to bank 0
    SAMPLE_TABLE_AND_IMAGE,      // the legacy rows and image of one 16 KB window
    WAVETABLE_TONES,             // "@WTn"
    EMPTY_XPCM_TABLE,            // the "xpcm_data" label alone
    XPCM_SAMPLES,                // "@XPCMn": the table and the files in data banks of their own
    BANK_0_AFTER_SAMPLES,        // "\t.bank\t0" when samples were written
    END,
};

// How the table of every track's length is laid out.
enum class ResultTable {
    ROW_PER_TRACK,   // a row of counts and frames for each compiled track
    COLUMNS_BY_CHIP, // blocks of columns: A to E, then F and the namco106 tracks
};

// Everything that tells the two programs apart.
struct Profile {
    // The program around the compilation.
    const char* const* banner; // the lines printed first; a null pointer ends them
    TextNo wrong_switch;       // the complaint about an unrecognised switch
    bool honours_no_tone_file; // "-n" leaves the tone/envelope file out

    // Messages.
    const ErrorText* error_texts; // numbered errors worded otherwise, or null
    TextNo closing_success;       // the last line of a run without errors
    TextNo closing_failure;       // the last line of a failed run

    // The tracks, and what a song starts with before its header directives.
    const TrackLayout& tracks;
    int initial_n106_tracks; // namco106 tracks before "#EX-NAMCO106"

    // Reading the score and classifying its lines (header directives applied
    // at once, included scores read where they are included).
    const LineRules& line_rules;

    // The definition phase: every kind parsed, the samples placed and
    // loaded, the tables finished; then the tone/envelope file's parts.
    void (*parseDefinitions)(const DefinitionIndex& index, Definitions& defs, InputFiles& inputs,
                             Diagnostics& diag);
    void (*placeSamples)(Definitions& defs, const TableMaxima& maxima, Banks& banks,
                         Diagnostics& diag);
    bool tone_values_are_duty_indexes; // "@" values 0 to 3 stand for duty bytes 3, 7, 11, 15
    const ToneFileSection* tone_file;  // ends with ToneFileSection::END

    // Names the output must be able to hold, checked before anything is
    // written; false with the refused name reported.
    bool (*namesAreUsable)(const Options& options, const Song& song, const Definitions& defs,
                           Diagnostics& diag);
    // Whether those names are checked before the outputs are compared with
    // the inputs.
    bool names_checked_first;

    // The song data file: what it starts with, which tracks it lists, how
    // its labels begin, and how each track is compiled.
    void (*writeSongFileHead)(Writer& out, Song& song, const LineRecord* lines);
    void (*chooseTracks)(const Song& song, CompiledTracks& tracks);
    LabelHead label_head;
    const CommandTable& commands;    // the analysis of a track's text
    const ExpansionRules& expansion; // repeats and tuplets
    TrackTotals (*timeTrack)(RecordList& records, Diagnostics& diag);
    void (*writeTrack)(Writer& out, int track, RecordList& records, const TrackTotals& totals,
                       TrackRun& run);

    // "define.inc", the driver configuration.
    bool writes_driver_config;

    // The table of every track's length after a run without errors.
    ResultTable result_table;
};

extern const Profile VELMOC_PROFILE;
extern const Profile LEGACY_PROFILE;

} // namespace velmoc
