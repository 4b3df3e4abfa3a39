/*
 * Turns the score's line table into the tone/envelope file by way of shared global tables, which
 * are cleared, filled by the parsers, measured and then written up to the measured counts. Samples
 * are sized and loaded before the output is opened, and a sample total that is too large does not
 * stop the writing; only a file that cannot be created gives -1.
 */
#include "driver/definition_phase.h"

#include <cstdio>

#include "compiler/bank.h"
#include "definitions/chip_tone.h"
#include "definitions/dpcm.h"
#include "definitions/lfo.h"
#include "definitions/sequence.h"
#include "driver/datamake.h"
#include "source/classifier.h"
#include "source/diagnostics.h"

namespace velmoc {

namespace {

// Without bank switching every sample must fit into the one 16 KB window.
constexpr int DPCM_NO_BANKSWITCH_MAX = 0x4000;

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

// Only the count words need clearing: a row's values past its count are
// never read. The FDS tones are cleared whole.
void clearTables() {
    for (int r = 0; r < SEQ_ROWS; ++r) {
        tone_tbl[r][0] = 0;
        envelope_tbl[r][0] = 0;
        pitch_env_tbl[r][0] = 0;
    }
    for (auto& row : pitch_mod_tbl) {
        row[0] = 0;
    }
    for (auto& row : n106_tone_tbl) {
        row[0] = 0;
    }
    for (auto& row : fm_tone_tbl) {
        for (int32_t& v : row) {
            v = 0;
        }
    }
    clearDPCM(dpcm_tbl);
}

// Each parser walks the whole table, so messages come grouped by kind.
void parseDefinitions(LINE* lptr) {
    getTone(lptr);
    getEnvelope(lptr);
    getPitchEnv(lptr);
    getPitchMod(lptr);
    getArpeggio(lptr);
    getDPCM(lptr);
    getFMTone(lptr);
    getWTBTone(lptr);
    getVRC7Tone(lptr);
    getN106Tone(lptr);
    getHardEffect(lptr);
    getEffectWave(lptr);
}

// Runs after the parsers, whose entries it measures, and before placeSamples sorts dpcm_tbl. A
// member not assigned here would stay 0, because m is value-initialized.
TableMaxima computeMaxima() {
    TableMaxima m{};
    m.tone_max = checkLoop(tone_tbl, SEQ_ROWS);
    m.envelope_max = checkLoop(envelope_tbl, SEQ_ROWS);
    m.pitch_env_max = checkLoop(pitch_env_tbl, SEQ_ROWS);
    m.arpeggio_max = checkLoop(arpeggio_tbl, SEQ_ROWS);
    m.pitch_mod_max = getMaxLFO(pitch_mod_tbl, LFO_ROWS);
    m.dpcm_max = getMaxDPCM(dpcm_tbl);
    m.xpcm_max = getMaxDPCM(xpcm_tbl);
    m.fm_tone_max = getMaxTone(fm_tone_tbl, TONE_ROWS);
    m.n106_tone_max = getMaxTone(n106_tone_tbl, TONE_ROWS);
    m.vrc7_tone_max = getMaxTone(vrc7_tone_tbl, TONE_ROWS);
    m.wtb_tone_max = getMaxTone(wtb_tone_tbl, TONE_ROWS);
    m.hard_effect_max = getMaxHardEffect(hard_effect_tbl, HARD_EFFECT_ROWS);
    m.effect_wave_max = getMaxEffectWave(effect_wave_tbl, EFFECT_WAVE_ROWS);
    return m;
}

void placeSamples() {
    sortDPCM(dpcm_tbl);
    dpcm_size = checkDPCMSize(dpcm_tbl);
    // The limit itself is allowed: 16384 bytes pass, 16385 are refused. A refusal reports the
    // error, zeroes dpcm_size and skips readDPCM, yet the phase still goes on to write its tables.
    // With bank switching on, this check sets no limit.
    if (dont_bankswitch != 0 && dpcm_size > DPCM_NO_BANKSWITCH_MAX) {
        dispError(ERR_DPCM_TOTAL_SIZE_OVER, nullptr, 0);
        dpcm_size = 0;
        return;
    }
    readDPCM(dpcm_tbl);
}

// The order of the calls is the order of the data in the file, and each maximum has to go with its
// own table.
void writeTables(std::FILE* fp, const TableMaxima& m) {
    writeTone(fp, tone_tbl, "dutyenve", m.tone_max);
    writeTone(fp, envelope_tbl, "softenve", m.envelope_max);
    writeTone(fp, pitch_env_tbl, "pitchenve", m.pitch_env_max);
    writeTone(fp, arpeggio_tbl, "arpeggio", m.arpeggio_max);
    writeLFO(fp, pitch_mod_tbl, m.pitch_mod_max);
    writeToneFM(fp, fm_tone_tbl, "fds", m.fm_tone_max);
    writeHardEffect(fp, hard_effect_tbl, "fds", m.hard_effect_max);
    writeEffectWave(fp, effect_wave_tbl, "fds", m.effect_wave_max);
    writeToneN106(fp, n106_tone_tbl, "n106", m.n106_tone_max);
    writeToneVRC7(fp, vrc7_tone_tbl, "vrc7", m.vrc7_tone_max);
    writeDPCM(fp, dpcm_tbl, "dpcm_data", m.dpcm_max);
    writeDPCMSample(fp);
    writeToneWTB(fp, wtb_tone_tbl, "pce", m.wtb_tone_max);
    writeXPCM(fp, xpcm_tbl, "xpcm_data", m.xpcm_max);
    // This comes last, so the song data is assembled after all the tables above.
    if (include_flag != 0) {
        std::fprintf(fp, "\t.include\t\"%s\"\n", fname[1].c_str());
    }
}

} // namespace

int definitionPhase(LINE* lptr) {
    clearTables();
    parseDefinitions(lptr);
    const TableMaxima m = computeMaxima();
    placeSamples();
    // Has to stand between computeMaxima, which supplies its row count, and writeTables, which
    // emits pitch_env_tbl.
    transformPitchEnv(pitch_env_tbl, m.pitch_env_max);
    // Opening with "wt" empties an existing file, so it waits until parsing and sample loading are
    // over.
    std::FILE* fp = std::fopen(ef_name.c_str(), "wt");
    if (fp == nullptr) {
        std::printf(consoleText(TEXT_DONT_CREATE_FILE), ef_name.c_str());
        return -1;
    }
    writeTables(fp, m);
    std::fclose(fp);
    return 0;
}

} // namespace velmoc
