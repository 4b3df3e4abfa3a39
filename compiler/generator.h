// The track code generator: compiles one track into driver byte-code in the
// song data file, with its labels, play state, releases, driver repeats, loop
// point and bank jumps, and records the track's length for the statistics.
// The labels, driver repeats, track end and plain settings serve the legacy
// generator too.
#pragma once

#include "base/diagnostics.h"
#include "base/writer.h"
#include "compiler/analyzer.h"
#include "compiler/command.h"
#include "compiler/emitter.h"
#include "compiler/expansion.h"
#include "compiler/statistics.h"
#include "compiler/timing.h"
#include "format/bank.h"
#include "source/classifier.h"
#include "source/reader.h"

namespace velmoc {

constexpr int LAST_NOTE_COUNT = 9;

// What the driver will hold while the track plays, so that volume and tone
// are written only when they change. -1 stands for "none yet".
struct PlayState {
    GateSetting gate_q;
    int env = -1;              // 0xfd operand in force
    int rel_env = -1;          // 0xfd operand for release parts
    int last_written_env = -1; // last 0xfd operand in the byte-code
    int tone = -1;             // 0xfe operand in force
    int rel_tone = -1;         // 0xfe operand for release parts
    int last_written_tone = -1;
    int key_pressed = 0; // the last note's gate was written and nothing released it
    int last_note[LAST_NOTE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1}; // newest first
    int last_note_keep[LAST_NOTE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int self_delay = -1; // index into last_note played by releases; -1 off
};

// What the writing of the tracks carries from one track to the next (the
// analysis carries its octave through the track loop); everything else is
// set up again for each track.
struct CrossTrack {
    int panvol = 0; // the last pan/volume byte written, on whichever track that was
};

// The parts of a run that compiling a track reads and changes.
struct TrackRun {
    Diagnostics& diag;
    const Song& song;
    Banks& banks;
    Statistics& stats;
    CrossTrack& carry;
    // What every label of the song data starts with.
    std::string label_head = SONG_DATA_LABEL;
    // The expansion's reports made on every pass over an item that writes
    // nothing, in every track so far (see expandPrepared).
    size_t pass_reports = 0;
    // Every track's lines, found once for the whole score.
    TrackLines lines{};
};

// The labels, loop point and driver repeats of one track, which both programs
// write alike after the label prefix of their song data.
struct TrackLabels {
    TrackLabels(Emitter& em, Diagnostics& diag, const char* prefix, int trk);
    Emitter& em;
    Diagnostics& diag;
    const char* prefix;
    int trk;
    std::string head;                  // "<prefix>_TT", which every label of the track starts with
    bool loop_written = false;         // the loop point has been written
    int repeat_count = 0;              // driver repeats open
    int repeat_count0 = 0;             // driver repeats closed so far; numbers their labels
    bool in_escaped_pass = false;      // between an escape and the end of its repeat
    const char* escape_file = nullptr; // the first escape of the open repeat
    int escape_line = 0;
};

// "L": the loop label, once a track.
void writeLoopPoint(TrackLabels& t, const CommandRecord& c);
// "|:": the repeat's start label; repeats do not nest.
void writeRepeatStart(TrackLabels& t, const CommandRecord& c);
// ":|": the count, the start address and the exit label. True when the
// repeat held an escape, so that the driver goes on from the escape's pass.
bool writeRepeatEnd(TrackLabels& t, const CommandRecord& c);
// "\": the exit address; true when it was written inside a repeat.
bool writeRepeatEscape(TrackLabels& t, const CommandRecord& c);
// Stores the track's totals and ends its byte-code; a track without loop
// point ends in a rest that the driver repeats. A repeat left open after an
// escape is reported at the escape.
void writeTrackEnd(TrackLabels& t, Statistics& stats, const CommandRecord& end,
                   const TrackTotals& totals);

// Settings whose bytes both drivers take alike from a record's first two
// values; each program tells its own code of each.
enum class Setting {
    SWEEP,
    DETUNE,
    LFO,
    LFO_OFF,
    PITCH_ENVELOPE,
    PITCH_ENVELOPE_OFF,
    NOTE_ENVELOPE,
    NOTE_ENVELOPE_OFF,
    HARD_EFFECT,
    HARD_EFFECT_OFF,
    POKE,
    RAW_DATA,
    MODE,
    PAN,
    PAN_LEFT,
    PAN_RIGHT,
    PAN_CENTER,
    DRIVER_W,
    DRIVER_M,
    FM_LFO_FS,
    FM_LFO_OFF,
    FM_LFO_FF,
};
struct SettingCode {
    int32_t code;
    Setting setting;
};
// Writes the bytes of `c` when `codes` (ending at `end`) has its code; the
// pan/volume byte written is kept in `panvol`. False for any other code.
bool writeCommonSetting(Emitter& em, int& panvol, const SettingCode* codes, const SettingCode* end,
                        const CommandRecord& c);

// Writes a note by its frequency register value: key on with the low 11 bits.
void putNoteFrequency(Emitter& em, int32_t value);

// A track's analysed records, with the tables that their expansion reads.
struct AnalysedTrack {
    RecordList records;
    ExpansionTables tables;
    bool refused = false; // its list was full: the track goes no further
};

// A track's timed records with its length in counts.
struct TimedTrack {
    RecordList records;
    TrackTotals totals;
    bool refused = false; // its expansion passed a limit: the track is not written
};

// Appends an end record naming `filename` if the list has none.
void ensureEndRecord(RecordList& list, const char* filename);
// Ends the records analysed from `score` in `work` with an end record
// naming the file of the last command, and makes their expansion's tables
// by `rules`; `complete` tells whether the analysis read the whole track
// (a track whose list was full goes no further).
void endAnalysedTrack(AnalysedTrack& work, bool complete, const char* score,
                      const ExpansionRules& rules);
// Expands the records of `work` (ended as above) by `rules` into
// `timed.records` (emptied first), which then hold an end record, counting
// the pass reports of the song in `pass_reports`; the records of `work` are
// emptied and keep their storage for the next track. `timed.refused` tells
// whether the expansion refused the track.
void expandAnalysedTrack(TimedTrack& timed, AnalysedTrack& work, const char* score,
                         const ExpansionRules& rules, size_t& pass_reports, Diagnostics& diag);

void resetPlayState(PlayState& ps);

// Writes the release part of `left_time` frames after a note or for "k".
void writeReleasePart(Emitter& em, int left_time, const CommandRecord& cmd, PlayState& ps);

// Writes the labels and byte-code of track `trk` from its timed records and
// stores its totals. An end record is appended if the list has none.
void writeTrack(Writer& out, int trk, RecordList& track_records, const TrackTotals& totals,
                TrackRun& run);

} // namespace velmoc
