// The track code generator: compiles one track into driver byte-code in the
// song data file, with its labels, play state, releases, driver repeats, loop
// point and bank jumps, and records the track's length for the statistics.
#pragma once

#include "compiler/command.h"
#include "compiler/emitter.h"
#include "compiler/statistics.h"
#include "compiler/timing.h"
#include "source/bank.h"
#include "source/classifier.h"
#include "source/diagnostics.h"
#include "source/reader.h"
#include "source/writer.h"

namespace velmoc {

constexpr int LAST_NOTE_COUNT = 9;

// What the driver will hold while the track plays, so that volume and tone
// are written only when they change. -1 stands for "none yet".
struct PLAYSTATE {
    GATE_Q gate_q;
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

// What the compilation of the tracks carries from one track to the next;
// everything else is set up again for each track.
struct CrossTrack {
    int32_t octave = 0; // of the analyzer
    int panvol = 0;     // the last pan/volume byte written, on whichever track that was
};

// The parts of a run that compiling a track reads and changes.
struct TrackRun {
    Diagnostics& diag;
    const Song& song;
    Banks& banks;
    Statistics& stats;
    CrossTrack& carry;
};

void defaultPlayState(PLAYSTATE& ps);

// Writes the release part of `left_time` frames after a note or for "k".
void putReleaseEffect(Emitter& em, int left_time, const CMD& cmd, PLAYSTATE& ps);

// Writes the labels and byte-code of track `trk` from its timed records and
// stores its totals. An end record is appended if the list has none.
void writeTrackData(Writer& out, int trk, CmdList& cmdtop, TrackRun& run);

// Analyses, expands, times and writes track `trk`. `cmdtop` is the caller's
// list for the expanded records (emptied first).
void developeData(Writer& out, int trk, CmdList& cmdtop, LINE* lptr, TrackRun& run);

} // namespace velmoc
