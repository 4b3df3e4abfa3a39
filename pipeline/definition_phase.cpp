#include "pipeline/definition_phase.h"

namespace velmoc {

namespace {

// Without bank switching every sample must fit into the one 16 KB window.
constexpr int DPCM_NO_BANKSWITCH_MAX = 0x4000;

// Each parser walks the whole index, so messages come grouped by kind.
void parseDefinitions(const DefinitionIndex& index, Definitions& d, InputFiles& inputs,
                      Diagnostics& diag) {
    getTone(index, d.tone_tbl, diag);
    getEnvelope(index, d.envelope_tbl, diag);
    getPitchEnv(index, d.pitch_env_tbl, diag);
    getPitchMod(index, d.pitch_mod_tbl, diag);
    getArpeggio(index, d.arpeggio_tbl, diag);
    getDPCM(index, d.dpcm_tbl, inputs, diag);
    getFMTone(index, d.fm_tone_tbl, diag);
    getWTBTone(index, d.wtb_tone_tbl, diag);
    getVRC7Tone(index, d.vrc7_tone_tbl, diag);
    getN106Tone(index, d.n106_tone_tbl, diag);
    getHardEffect(index, d.hard_effect_tbl, diag);
    getEffectWave(index, d.effect_wave_tbl, diag);
}

void placeSamples(Definitions& d, Banks& banks, Diagnostics& diag) {
    sortDPCM(d.dpcm_tbl);
    d.dpcm_size = checkDPCMSize(d.dpcm_tbl, banks);
    if (banks.dont_bankswitch != 0 && d.dpcm_size > DPCM_NO_BANKSWITCH_MAX) {
        diag.dispError(ERR_DPCM_TOTAL_SIZE_OVER, nullptr, 0);
        d.dpcm_size = 0;
        return;
    }
    readDPCM(d.dpcm_tbl, d.dpcm_data, d.dpcm_size);
}

} // namespace

// The FDS tones are cleared whole.
void clearTables(Definitions& d) {
    for (int r = 0; r < SEQ_ROWS; ++r) {
        d.tone_tbl[r][0] = 0;
        d.envelope_tbl[r][0] = 0;
        d.pitch_env_tbl[r][0] = 0;
    }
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
    clearDPCM(d.dpcm_tbl);
}

TableMaxima computeMaxima(Definitions& d) {
    TableMaxima m{};
    m.tone_max = checkLoop(d.tone_tbl, SEQ_ROWS);
    m.envelope_max = checkLoop(d.envelope_tbl, SEQ_ROWS);
    m.pitch_env_max = checkLoop(d.pitch_env_tbl, SEQ_ROWS);
    m.arpeggio_max = checkLoop(d.arpeggio_tbl, SEQ_ROWS);
    m.pitch_mod_max = getMaxLFO(d.pitch_mod_tbl, LFO_ROWS);
    m.dpcm_max = getMaxDPCM(d.dpcm_tbl);
    m.xpcm_max = getMaxDPCM(d.xpcm_tbl);
    m.fm_tone_max = getMaxTone(d.fm_tone_tbl, TONE_ROWS);
    m.n106_tone_max = getMaxTone(d.n106_tone_tbl, TONE_ROWS);
    m.vrc7_tone_max = getMaxTone(d.vrc7_tone_tbl, TONE_ROWS);
    m.wtb_tone_max = getMaxTone(d.wtb_tone_tbl, TONE_ROWS);
    m.hard_effect_max = getMaxHardEffect(d.hard_effect_tbl, HARD_EFFECT_ROWS);
    m.effect_wave_max = getMaxEffectWave(d.effect_wave_tbl, EFFECT_WAVE_ROWS);
    return m;
}

TableMaxima readDefinitions(LINE* lptr, Definitions& defs, Banks& banks, InputFiles& inputs,
                            Diagnostics& diag) {
    clearTables(defs);
    // The lines the kinds read are found once and serve every kind.
    const DefinitionIndex index(lptr);
    parseDefinitions(index, defs, inputs, diag);
    const TableMaxima m = computeMaxima(defs);
    placeSamples(defs, banks, diag);
    transformPitchEnv(defs.pitch_env_tbl, m.pitch_env_max);
    return m;
}

void writeToneEnvelopeFile(Writer& out, const Definitions& d, const TableMaxima& m, Banks& banks,
                           const Song& song, const std::string& song_file) {
    writeTone(out, d.tone_tbl, TONE_TABLE_NAME, m.tone_max);
    writeTone(out, d.envelope_tbl, ENVELOPE_TABLE_NAME, m.envelope_max);
    writeTone(out, d.pitch_env_tbl, PITCH_ENV_TABLE_NAME, m.pitch_env_max);
    writeTone(out, d.arpeggio_tbl, ARPEGGIO_TABLE_NAME, m.arpeggio_max);
    writeLFO(out, d.pitch_mod_tbl, m.pitch_mod_max);
    writeToneFM(out, d.fm_tone_tbl, FDS_TABLE_NAME, m.fm_tone_max);
    writeHardEffect(out, d.hard_effect_tbl, FDS_TABLE_NAME, m.hard_effect_max);
    writeEffectWave(out, d.effect_wave_tbl, FDS_TABLE_NAME, m.effect_wave_max);
    writeToneN106(out, d.n106_tone_tbl, N106_TABLE_NAME, m.n106_tone_max, song.n106_track_num);
    writeToneVRC7(out, d.vrc7_tone_tbl, VRC7_TABLE_NAME, m.vrc7_tone_max);
    writeDPCM(out, d.dpcm_tbl, DPCM_TABLE_NAME, m.dpcm_max, banks);
    writeDPCMSample(out, d.dpcm_data, d.dpcm_size, banks);
    writeToneWTB(out, d.wtb_tone_tbl, WAVETABLE_TABLE_NAME, m.wtb_tone_max);
    writeXPCM(out, d.xpcm_tbl, XPCM_TABLE_NAME, m.xpcm_max);
    if (song.include_flag != 0) {
        out.format("\t.include\t\"%s\"\n", song_file.c_str());
    }
}

} // namespace velmoc
