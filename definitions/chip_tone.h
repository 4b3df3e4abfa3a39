// Instrument data for the expansion sound chips: FDS wave tones, hardware
// effects and effect waves, namco106 waves, VRC7 tones and wavetable tones;
// their parsers, table maxima and writers.
#pragma once

#include <cstdint>
#include <cstdio>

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

// Entry 0 of every row counts the values stored after it; 0 means not defined.
extern ToneRow fm_tone_tbl[TONE_ROWS];
extern ToneRow n106_tone_tbl[TONE_ROWS]; // entry 1 the wave position, then the samples
extern ToneRow vrc7_tone_tbl[TONE_ROWS];
extern ToneRow wtb_tone_tbl[TONE_ROWS];
extern HardEffectRow hard_effect_tbl[HARD_EFFECT_ROWS];
extern EffectWaveRow effect_wave_tbl[EFFECT_WAVE_ROWS];

void getFMTone(LINE* lptr);
void getHardEffect(LINE* lptr);
void getEffectWave(LINE* lptr);
void getN106Tone(LINE* lptr);
void getVRC7Tone(LINE* lptr);
void getWTBTone(LINE* lptr);

// Highest defined row + 1; 0 when none.
int getMaxTone(const ToneRow* ptr, int max);
int getMaxHardEffect(const HardEffectRow* ptr, int max);
int getMaxEffectWave(const EffectWaveRow* ptr, int max);

void writeToneFM(std::FILE* fp, const ToneRow* tbl, const char* str, int max);
void writeToneVRC7(std::FILE* fp, const ToneRow* tbl, const char* str, int max);
void writeToneWTB(std::FILE* fp, const ToneRow* tbl, const char* str, int max);
void writeToneN106(std::FILE* fp, const ToneRow* tbl, const char* str, int max);
void writeHardEffect(std::FILE* fp, const HardEffectRow* tbl, const char* str, int max);
void writeEffectWave(std::FILE* fp, const EffectWaveRow* tbl, const char* str, int max);

} // namespace velmoc
