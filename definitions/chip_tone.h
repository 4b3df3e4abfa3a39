// Instrument data for the expansion sound chips: FDS wave tones, hardware
// effects and effect waves, namco106 waves, VRC7 tones and wavetable tones;
// their parsers, table maxima and writers.
#pragma once

#include <cstdint>

#include "base/diagnostics.h"
#include "base/writer.h"
#include "definitions/walk.h"
#include "source/reader.h"

namespace velmoc {

constexpr int TONE_ROWS = 128;
constexpr int TONE_ROW_SIZE = 66; // the count, then the values
constexpr int HARD_EFFECT_ROWS = 16;
constexpr int HARD_EFFECT_ROW_SIZE = 5;
constexpr int EFFECT_WAVE_ROWS = 8;
constexpr int EFFECT_WAVE_ROW_SIZE = 33;

using ToneRow = int32_t[TONE_ROW_SIZE];
using HardEffectRow = int32_t[HARD_EFFECT_ROW_SIZE];
using EffectWaveRow = int32_t[EFFECT_WAVE_ROW_SIZE];

// Each parser fills its table (TONE_ROWS, HARD_EFFECT_ROWS or
// EFFECT_WAVE_ROWS rows). Entry 0 of every row counts the values stored after
// it; 0 means not defined. A namco106 row holds the wave position in entry 1,
// then the samples.
void parseFdsTones(const DefinitionIndex& index, ToneRow* fm_tone_tbl, Diagnostics& diag,
                   const DefinitionDialect& dialect = VELMOC_DEFINITIONS);
void parseFdsHardEffects(const DefinitionIndex& index, HardEffectRow* hard_effect_tbl,
                         Diagnostics& diag);
void parseFdsEffectWaves(const DefinitionIndex& index, EffectWaveRow* effect_wave_tbl,
                         Diagnostics& diag);
void parseN106Tones(const DefinitionIndex& index, ToneRow* n106_tone_tbl, Diagnostics& diag,
                    const DefinitionDialect& dialect = VELMOC_DEFINITIONS);
void parseVrc7Tones(const DefinitionIndex& index, ToneRow* vrc7_tone_tbl, Diagnostics& diag);
void parseWavetableTones(const DefinitionIndex& index, ToneRow* wtb_tone_tbl, Diagnostics& diag);

// Highest defined row + 1; 0 when none.
int toneRowsUsed(const ToneRow* ptr, int max);
int hardEffectRowsUsed(const HardEffectRow* ptr, int max);
int effectWaveRowsUsed(const EffectWaveRow* ptr, int max);

void writeFdsTones(Writer& out, const ToneRow* tbl, const char* str, int max);
void writeVrc7Tones(Writer& out, const ToneRow* tbl, const char* str, int max);
void writeWavetableTones(Writer& out, const ToneRow* tbl, const char* str, int max);
// `channels` is the number of namco106 channels the score enabled.
void writeN106Tones(Writer& out, const ToneRow* tbl, const char* str, int max, int channels);
void writeFdsHardEffects(Writer& out, const HardEffectRow* tbl, const char* str, int max);
void writeFdsEffectWaves(Writer& out, const EffectWaveRow* tbl, const char* str, int max);

} // namespace velmoc
