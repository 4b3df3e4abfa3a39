#include "definitions/tables.h"

namespace velmoc {

namespace {

// Without bank switching every sample must fit into the one 16 KB window.
constexpr int DPCM_NO_BANKSWITCH_MAX = 0x4000;
constexpr int XPCM_ROW_BYTES = 8; // a dw of two words and a db of four bytes

// The XPCM table follows the image in its last bank, so it must fit there.
bool xpcmTableFits(const Definitions& d, const TableMaxima& m) {
    if (d.dpcm_size == 0) {
        return true;
    }
    const int bank_end = d.dpcm_size > BANK_SIZE ? DPCM_IMAGE_SIZE : BANK_SIZE;
    return d.dpcm_size + XPCM_ROW_BYTES * m.xpcm_max <= bank_end;
}

} // namespace

// The FDS tones are cleared whole.
void clearTables(Definitions& d) {
    for (auto& row : d.wtb_tone_tbl) {
        row[0] = 0;
    }
    clearSamples(d.xpcm_tbl);
    // The sequence tables are zero when they are made, and touching every
    // row would make the system hand out all of their memory.
    for (auto& row : d.pitch_mod_tbl) {
        row[0] = 0;
    }
    for (auto& row : d.n106_tone_tbl) {
        row[0] = 0;
    }
    for (auto& row : d.fm_tone_tbl) {
        for (int32_t& v : row) {
            v = 0;
        }
    }
    clearSamples(d.dpcm_tbl);
}

TableMaxima computeMaxima(Definitions& d) {
    TableMaxima m{};
    m.tone_max = completeSequenceLoops(d.tone_tbl, SEQ_ROWS);
    m.envelope_max = completeSequenceLoops(d.envelope_tbl, SEQ_ROWS);
    m.pitch_env_max = completeSequenceLoops(d.pitch_env_tbl, SEQ_ROWS);
    m.arpeggio_max = completeSequenceLoops(d.arpeggio_tbl, SEQ_ROWS);
    m.pitch_mod_max = lfoRowsUsed(d.pitch_mod_tbl, LFO_ROWS);
    m.dpcm_max = sampleRowsUsed(d.dpcm_tbl);
    m.xpcm_max = sampleRowsUsed(d.xpcm_tbl);
    m.fm_tone_max = toneRowsUsed(d.fm_tone_tbl, TONE_ROWS);
    m.n106_tone_max = toneRowsUsed(d.n106_tone_tbl, TONE_ROWS);
    m.vrc7_tone_max = toneRowsUsed(d.vrc7_tone_tbl, TONE_ROWS);
    m.wtb_tone_max = toneRowsUsed(d.wtb_tone_tbl, TONE_ROWS);
    m.hard_effect_max = hardEffectRowsUsed(d.hard_effect_tbl, HARD_EFFECT_ROWS);
    m.effect_wave_max = effectWaveRowsUsed(d.effect_wave_tbl, EFFECT_WAVE_ROWS);
    return m;
}

void placeSamplesInBanks(Definitions& d, const TableMaxima&, Banks& banks, Diagnostics& diag) {
    shareSampleFiles(d.dpcm_tbl);
    d.dpcm_size = packSamples(d.dpcm_tbl, banks);
    if (banks.no_bank_switching && d.dpcm_size > DPCM_NO_BANKSWITCH_MAX) {
        diag.reportError(ERR_DPCM_TOTAL_SIZE_OVER, nullptr, 0);
        d.dpcm_size = 0;
        return;
    }
    loadSamples(d.dpcm_tbl, d.dpcm_data, d.dpcm_size, d.input_folder);
}

void placeSamplesInOneWindow(Definitions& d, const TableMaxima& m, Banks&, Diagnostics& diag) {
    shareSampleFiles(d.dpcm_tbl);
    shareXpcmFiles(d.xpcm_tbl);
    alignLegacySamples(d.dpcm_tbl);
    d.dpcm_size = legacySampleImageSize(d.dpcm_tbl);
    if (d.dpcm_size > DPCM_IMAGE_SIZE) {
        diag.reportError(ERR_DPCM_TOTAL_SIZE_OVER, nullptr, 0);
        d.dpcm_size = 0;
    } else {
        loadSamples(d.dpcm_tbl, d.dpcm_data, DPCM_IMAGE_SIZE, d.input_folder);
    }
    if (!xpcmTableFits(d, m)) {
        diag.reportError(ERR_DPCM_TOTAL_SIZE_OVER, nullptr, 0);
    }
}

} // namespace velmoc
