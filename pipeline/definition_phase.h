// The definition phase: fills every definition table from the score, places
// and loads the samples, and writes the tone/envelope file.
#pragma once

#include <string>

#include "base/diagnostics.h"
#include "base/file.h"
#include "base/writer.h"
#include "definitions/chip_tone.h"
#include "definitions/dpcm.h"
#include "definitions/lfo.h"
#include "definitions/sequence.h"
#include "format/bank.h"
#include "format/labels.h"
#include "source/classifier.h"
#include "source/reader.h"

namespace velmoc {

// Every definition table of a run and the sample image.
struct Definitions {
    SeqRow tone_tbl[SEQ_ROWS] = {};
    SeqRow envelope_tbl[SEQ_ROWS] = {};
    SeqRow pitch_env_tbl[SEQ_ROWS] = {};
    SeqRow arpeggio_tbl[SEQ_ROWS] = {};
    LfoRow pitch_mod_tbl[LFO_ROWS] = {};
    ToneRow fm_tone_tbl[TONE_ROWS] = {};
    ToneRow n106_tone_tbl[TONE_ROWS] = {};
    ToneRow vrc7_tone_tbl[TONE_ROWS] = {};
    ToneRow wtb_tone_tbl[TONE_ROWS] = {};
    HardEffectRow hard_effect_tbl[HARD_EFFECT_ROWS] = {};
    EffectWaveRow effect_wave_tbl[EFFECT_WAVE_ROWS] = {};
    DPCMTBL dpcm_tbl[DPCM_MAX];
    DPCMTBL xpcm_tbl[DPCM_MAX]; // never filled by this compiler
    SampleImage dpcm_data;      // sized to dpcm_size bytes by the sample loading
    int dpcm_size = 0;
};

// How many entries of each table the writers emit.
struct TableMaxima {
    int tone_max;
    int envelope_max;
    int pitch_env_max;
    int pitch_mod_max;
    int arpeggio_max;
    int dpcm_max;
    int fm_tone_max;
    int n106_tone_max;
    int vrc7_tone_max;
    int hard_effect_max;
    int effect_wave_max;
    int xpcm_max;
    int wtb_tone_max;
};

// Empties the tables a run fills (only the count words of most rows: a row's
// values past its count are never read).
void clearTables(Definitions& defs);
// Completes every sequence's loop and returns how much of each table is
// written.
TableMaxima computeMaxima(Definitions& defs);

// Parses every definition of the score into `defs`, places and loads the
// samples (recording the sample files in `inputs`) and returns how much of
// each table is written.
TableMaxima readDefinitions(LINE* lptr, Definitions& defs, Banks& banks, InputFiles& inputs,
                            Diagnostics& diag);

// Writes the whole tone/envelope file; `song_file` is the song data file
// that `song.include_flag` includes at its end.
void writeToneEnvelopeFile(Writer& out, const Definitions& defs, const TableMaxima& m, Banks& banks,
                           const Song& song, const std::string& song_file);

} // namespace velmoc
