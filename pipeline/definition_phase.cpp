/*
 * Fills the definition tables from the score's lines and later turns them into the tone/envelope
 * file, with the profile supplying the parser, the sample placement and the list of sections.
 * readDefinitions runs first, and the maxima it returns bound the table loops here and go to the
 * section writers as row counts. Writing and skipping walk the same section list, which ends with
 * END. The bank state passes by reference from sample placement into whichever of the two follows,
 * so a run takes one of them, once.
 */
#include "pipeline/definition_phase.h"

#include "definitions/legacy_chip_tone.h"
#include "definitions/legacy_dpcm.h"
#include "format/labels.h"

namespace velmoc {

namespace {

// "@" values 0 to 3 stand for the duty bytes 3, 7, 11 and 15.
constexpr int32_t DUTY_INDEX_MAX = 3;

// Element 0 of a row is the number of values after it, so an empty row is left alone. An index of
// 2 becomes 2 * 4 + 3 = 11, while a value above 3, such as 12, counts as a byte already and stays.
// The pass must run once only: a second one would turn index 0, by then 3, into 15.
void dutyIndexesToBytes(SeqRow* tbl, int max) {
    for (int r = 0; r < max; ++r) {
        int32_t* row = tbl[r];
        for (int i = 1; i <= row[0]; ++i) {
            if (row[i] <= DUTY_INDEX_MAX) {
                row[i] = row[i] * 4 + 3;
            }
        }
    }
}

// Whether the legacy samples wrote a bank of their own: DPCM bytes, or
// XPCM files in their data banks.
bool legacySamplesWritten(const Definitions& d, const TableMaxima& m) {
    // A maximum alone is not enough: with two sample rows but a dpcm_size of 0, and no XPCM file
    // owned, no bank was filled and the result is false.
    return (m.dpcm_max != 0 && d.dpcm_size != 0) || (m.xpcm_max != 0 && ownsXpcmFile(d.xpcm_tbl));
}

// Writes one section and knows nothing of its neighbours; the order is entirely the caller's. A
// new section needs a case here, and one that takes up data banks must also be handled in
// skipToneEnvelopeFile.
void writeSection(ToneFileSection section, Writer& out, const Definitions& d, const TableMaxima& m,
                  Banks& banks, const Song& song, const std::string& song_file) {
    switch (section) {
    case ToneFileSection::SONG_FILE_INCLUDE:
        if (song.include_song_file) {
            out.format("\t.include\t\"%s\"\n", song_file.c_str());
        }
        return;
    case ToneFileSection::DUTY_ENVELOPES:
        return writeSequenceTable(out, d.tone_tbl, TONE_TABLE_NAME, m.tone_max);
    case ToneFileSection::VOLUME_ENVELOPES:
        return writeSequenceTable(out, d.envelope_tbl, ENVELOPE_TABLE_NAME, m.envelope_max);
    case ToneFileSection::PITCH_ENVELOPES:
        return writeSequenceTable(out, d.pitch_env_tbl, PITCH_ENV_TABLE_NAME, m.pitch_env_max);
    case ToneFileSection::NOTE_ENVELOPES:
        return writeSequenceTable(out, d.arpeggio_tbl, ARPEGGIO_TABLE_NAME, m.arpeggio_max);
    case ToneFileSection::LFOS:
        return writeLfoTable(out, d.pitch_mod_tbl, m.pitch_mod_max);
    case ToneFileSection::FDS_TONES:
        return writeFdsTones(out, d.fm_tone_tbl, FDS_TABLE_NAME, m.fm_tone_max);
    case ToneFileSection::FDS_TONES_AND_EMPTY_EFFECTS:
        return writeFdsTonesWithEmptyEffects(out, d.fm_tone_tbl, FDS_TABLE_NAME, m.fm_tone_max);
    case ToneFileSection::FDS_HARD_EFFECTS:
        return writeFdsHardEffects(out, d.hard_effect_tbl, FDS_TABLE_NAME, m.hard_effect_max);
    case ToneFileSection::FDS_EFFECT_WAVES:
        return writeFdsEffectWaves(out, d.effect_wave_tbl, FDS_TABLE_NAME, m.effect_wave_max);
    case ToneFileSection::N106_TONES:
        return writeN106Tones(out, d.n106_tone_tbl, N106_TABLE_NAME, m.n106_tone_max,
                              song.n106_track_num);
    case ToneFileSection::VRC7_TONES:
        return writeVrc7Tones(out, d.vrc7_tone_tbl, VRC7_TABLE_NAME, m.vrc7_tone_max);
    case ToneFileSection::SAMPLE_TABLE:
        return writeSampleTable(out, d.dpcm_tbl, DPCM_TABLE_NAME, m.dpcm_max, banks);
    case ToneFileSection::SAMPLE_BYTES:
        return writeSampleBytes(out, d.dpcm_data, d.dpcm_size, banks);
    case ToneFileSection::SAMPLE_TABLE_AND_IMAGE:
        return writeLegacySamples(out, d.dpcm_tbl, DPCM_TABLE_NAME, m.dpcm_max, d.dpcm_data,
                                  d.dpcm_size);
    case ToneFileSection::WAVETABLE_TONES:
        return writeWavetableTones(out, d.wtb_tone_tbl, WAVETABLE_TABLE_NAME, m.wtb_tone_max);
    case ToneFileSection::EMPTY_XPCM_TABLE:
        return writeEmptyXpcmTable(out, d.xpcm_tbl, XPCM_TABLE_NAME, m.xpcm_max);
    case ToneFileSection::XPCM_SAMPLES:
        return writeXpcmSamples(out, d.xpcm_tbl, d.xpcm_files, XPCM_TABLE_NAME, m.xpcm_max,
                                banks.next_data_bank);
    case ToneFileSection::BANK_0_AFTER_SAMPLES:
        // What is assembled after the samples must not land in a full
        // sample bank.
        if (legacySamplesWritten(d, m)) {
            out.put("\t.bank\t0\n");
        }
        return;
    // The loop in writeToneEnvelopeFile stops before passing END, so this case only completes the
    // switch.
    case ToneFileSection::END:
        return;
    }
}

} // namespace

// Parsing, counting, placing and converting depend on each other in this order. Errors are not
// returned but left in `diag`, so the caller has to look there before it relies on the tables.
TableMaxima readDefinitions(const Profile& profile, LineRecord* lines, Definitions& defs,
                            Banks& banks, InputFiles& inputs, Diagnostics& diag) {
    clearTables(defs);
    defs.input_folder = inputs.folder;
    // The lines the kinds read are found once and serve every kind.
    const DefinitionIndex index(lines);
    profile.parseDefinitions(index, defs, inputs, diag);
    // Counted after parsing, when the rows in use are known; placement and both conversions below
    // work with these counts.
    const TableMaxima m = computeMaxima(defs);
    profile.placeSamples(defs, m, banks, diag);
    // Profiles whose tone values are not indexes must skip this, or their values 0 to 3 would be
    // changed.
    if (profile.tone_values_are_duty_indexes) {
        dutyIndexesToBytes(defs.tone_tbl, m.tone_max);
    }
    encodePitchSteps(defs.pitch_env_tbl, m.pitch_env_max);
    return m;
}

void writeToneEnvelopeFile(const Profile& profile, Writer& out, const Definitions& defs,
                           const TableMaxima& maxima, Banks& banks, const Song& song,
                           const std::string& song_file) {
    // The list has no length, so a profile's list without END would be read past its end. A list
    // that holds END alone writes nothing.
    for (const ToneFileSection* s = profile.tone_file; *s != ToneFileSection::END; ++s) {
        writeSection(*s, out, defs, maxima, banks, song, song_file);
    }
}

void skipToneEnvelopeFile(const Profile& profile, const Definitions& defs,
                          const TableMaxima& maxima, Banks& banks) {
    for (const ToneFileSection* s = profile.tone_file; *s != ToneFileSection::END; ++s) {
        // The other sections are passed over without effect, so a profile that lists no XPCM
        // samples leaves `banks` as it was.
        if (*s == ToneFileSection::XPCM_SAMPLES) {
            skipXpcmBanks(defs.xpcm_tbl, defs.xpcm_files, maxima.xpcm_max, banks.next_data_bank);
        }
    }
}

} // namespace velmoc
