// Every definition table of a run: the sequences, LFOs, chip tones and
// samples that the definition phase fills and the tone/envelope file writes,
// and how much of each table is written.
#pragma once

#include <cstdlib>
#include <new>
#include <string>

#include "base/diagnostics.h"
#include "definitions/chip_tone.h"
#include "definitions/dpcm.h"
#include "definitions/legacy_dpcm.h"
#include "definitions/lfo.h"
#include "definitions/sequence.h"
#include "format/bank.h"

namespace velmoc {

// `N` rows of a table, all zero until written, whose memory the system
// hands out only as rows are used: the four sequence tables are 2 MB, of
// which a song writes a few rows, and zeroing them all took half the time of
// compiling a small score.
template <typename Row, size_t N> class ZeroedRows {
  public:
    ZeroedRows() : rows_(static_cast<Row*>(std::calloc(N, sizeof(Row)))) {
        if (rows_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    ZeroedRows(const ZeroedRows&) = delete;
    ZeroedRows& operator=(const ZeroedRows&) = delete;
    ~ZeroedRows() { std::free(rows_); }

    operator Row*() { return rows_; }
    operator const Row*() const { return rows_; }

  private:
    Row* rows_;
};

// Every definition table of a run and the sample image.
struct Definitions {
    ZeroedRows<SeqRow, SEQ_ROWS> tone_tbl;
    ZeroedRows<SeqRow, SEQ_ROWS> envelope_tbl;
    ZeroedRows<SeqRow, SEQ_ROWS> pitch_env_tbl;
    ZeroedRows<SeqRow, SEQ_ROWS> arpeggio_tbl;
    LfoRow pitch_mod_tbl[LFO_ROWS] = {};
    ToneRow fm_tone_tbl[TONE_ROWS] = {};
    ToneRow n106_tone_tbl[TONE_ROWS] = {};
    ToneRow vrc7_tone_tbl[TONE_ROWS] = {};
    ToneRow wtb_tone_tbl[TONE_ROWS] = {};
    HardEffectRow hard_effect_tbl[HARD_EFFECT_ROWS] = {};
    EffectWaveRow effect_wave_tbl[EFFECT_WAVE_ROWS] = {};
    SampleEntry dpcm_tbl[DPCM_MAX];
    SampleEntry xpcm_tbl[DPCM_MAX]; // the legacy program's XPCM samples
    SampleImage dpcm_data;          // sized to dpcm_size bytes by the sample loading
    int dpcm_size = 0;
    XpcmFiles xpcm_files;     // the length of each XPCM definition's file (the legacy program)
    std::string input_folder; // where the sample files are read from (the run's inputs' folder)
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

// velmoc's samples: packed into 16 KB pages from bank 2 on (one page
// without bank switching), then loaded.
void placeSamplesInBanks(Definitions& defs, const TableMaxima& maxima, Banks& banks,
                         Diagnostics& diag);
// The legacy program's samples: DPCM samples in the one 16 KB window of
// banks 2 and 3, loaded, and the XPCM table after them in their last bank.
void placeSamplesInOneWindow(Definitions& defs, const TableMaxima& maxima, Banks& banks,
                             Diagnostics& diag);

} // namespace velmoc
