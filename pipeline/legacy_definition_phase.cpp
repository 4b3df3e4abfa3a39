/*
 * Carries the legacy program's definitions from score lines to tables and from tables to the
 * tone/envelope file, with parsers, sample placement and section order fixed in code instead of
 * read from a profile. readDefinitions must come first, since it fills the tables and returns the
 * row counts that the other functions take. After it, a run either writes the file or only skips
 * the XPCM banks, and both move the caller's bank counter on for the song data.
 */
#include "pipeline/legacy_definition_phase.h"

#include "definitions/legacy_chip_tone.h"
#include "definitions/legacy_dpcm.h"

namespace velmoc::legacy {

namespace {

constexpr int XPCM_ROW_BYTES = 8; // a dw of two words and a db of four bytes
// "@" values 0 to 3 stand for the duty registers 3, 7, 11 and 15.
constexpr int32_t TONE_VALUE_MAX = 3;

// The tables velmoc clears, and the XPCM and wavetable tables besides.
void clearLegacyTables(Definitions& d) {
    clearTables(d);
    // Only the leading element of each row is reset; the values behind it keep their old content.
    for (auto& row : d.wtb_tone_tbl) {
        row[0] = 0;
    }
    clearDPCM(d.xpcm_tbl);
}

void parseDefinitions(const DefinitionIndex& index, Definitions& d, InputFiles& inputs,
                      Diagnostics& diag) {
    const DefinitionDialect& dialect = LEGACY_DEFINITIONS;
    getTone(index, d.tone_tbl, diag, dialect);
    getEnvelope(index, d.envelope_tbl, diag, dialect);
    getPitchEnv(index, d.pitch_env_tbl, diag, dialect);
    getPitchMod(index, d.pitch_mod_tbl, diag, dialect);
    getArpeggio(index, d.arpeggio_tbl, diag, dialect);
    legacy::getDPCM(index, d.dpcm_tbl, inputs, diag);
    // Besides the table this gets `xpcm_files`, the file lengths that both writeXPCM and the bank
    // skipping take later.
    getXPCM(index, d.xpcm_tbl, d.xpcm_files, inputs, diag);
    getFMTone(index, d.fm_tone_tbl, diag, dialect);
    getWTBTone(index, d.wtb_tone_tbl, diag);
    getN106Tone(index, d.n106_tone_tbl, diag, dialect);
}

// The XPCM table follows the image in its last bank, so it must fit there.
bool xpcmTableFits(const Definitions& d, const TableMaxima& m) {
    // Without an image there is nothing for the table to follow. Otherwise three XPCM rows need 3
    // * 8 = 24 bytes, so the image may reach at most 24 bytes short of the end. That end is the
    // first bank's for an image of up to BANK_SIZE, and the whole image area's for a larger one.
    if (d.dpcm_size == 0) {
        return true;
    }
    const int bank_end = d.dpcm_size > BANK_SIZE ? DPCM_IMAGE_SIZE : BANK_SIZE;
    return d.dpcm_size + XPCM_ROW_BYTES * m.xpcm_max <= bank_end;
}

// Sorting and the size check come before the total is taken, and the total is tested before a byte
// is loaded, so the image buffer is filled only when the sum fits it.
void placeSamples(Definitions& d, const TableMaxima& m, Diagnostics& diag) {
    sortDPCM(d.dpcm_tbl);
    sortXPCM(d.xpcm_tbl);
    checkDPCMSize(d.dpcm_tbl);
    d.dpcm_size = getDPCMTotalSize(d.dpcm_tbl);
    if (d.dpcm_size > DPCM_IMAGE_SIZE) {
        diag.dispError(ERR_DPCM_TOTAL_SIZE_OVER, nullptr, 0);
        // A size of 0 marks the image as dropped. It also lets xpcmTableFits pass, so the same
        // error is not reported twice.
        d.dpcm_size = 0;
    } else {
        readDPCM(d.dpcm_tbl, d.dpcm_data, DPCM_IMAGE_SIZE);
    }
    if (!xpcmTableFits(d, m)) {
        diag.dispError(ERR_DPCM_TOTAL_SIZE_OVER, nullptr, 0);
    }
}

// Values 0 to 3 become 3, 7, 11 and 15, and larger ones stay: 1 gives 7, but 5 remains 5. A
// converted 3 would be taken for an index again, so this runs once per run.
void transformTone(SeqRow* tbl, int max) {
    for (int r = 0; r < max; ++r) {
        int32_t* row = tbl[r];
        for (int i = 1; i <= row[0]; ++i) {
            if (row[i] <= TONE_VALUE_MAX) {
                row[i] = row[i] * 4 + 3;
            }
        }
    }
}

} // namespace

TableMaxima readDefinitions(LINE* lptr, Definitions& defs, InputFiles& inputs, Diagnostics& diag) {
    clearLegacyTables(defs);
    // The lines the kinds read are found once and serve every kind.
    const DefinitionIndex index(lptr);
    parseDefinitions(index, defs, inputs, diag);
    const TableMaxima m = computeMaxima(defs);
    placeSamples(defs, m, diag);
    // Both transformations change the tables in place and must be done before
    // writeToneEnvelopeFile reads them.
    transformTone(defs.tone_tbl, m.tone_max);
    transformPitchEnv(defs.pitch_env_tbl, m.pitch_env_max);
    return m;
}

void writeToneEnvelopeFile(Writer& out, const Definitions& d, const TableMaxima& m, int& cur_bank,
                           const Song& song, const std::string& song_file) {
    if (song.include_flag != 0) {
        out.format("\t.include\t\"%s\"\n", song_file.c_str());
    }
    writeTone(out, d.tone_tbl, TONE_TABLE_NAME, m.tone_max);
    writeTone(out, d.envelope_tbl, ENVELOPE_TABLE_NAME, m.envelope_max);
    writeTone(out, d.pitch_env_tbl, PITCH_ENV_TABLE_NAME, m.pitch_env_max);
    writeTone(out, d.arpeggio_tbl, ARPEGGIO_TABLE_NAME, m.arpeggio_max);
    writeLFO(out, d.pitch_mod_tbl, m.pitch_mod_max);
    legacy::writeToneFM(out, d.fm_tone_tbl, FDS_TABLE_NAME, m.fm_tone_max);
    writeToneWTB(out, d.wtb_tone_tbl, WAVETABLE_TABLE_NAME, m.wtb_tone_max);
    writeToneN106(out, d.n106_tone_tbl, N106_TABLE_NAME, m.n106_tone_max, song.n106_track_num);
    writeDPCM(out, d.dpcm_tbl, DPCM_TABLE_NAME, m.dpcm_max, d.dpcm_data, d.dpcm_size);
    // Has to follow writeDPCM directly, because the XPCM table continues in the image's last bank.
    // This is the one call here that gets `cur_bank`.
    writeXPCM(out, d.xpcm_tbl, d.xpcm_files, XPCM_TABLE_NAME, m.xpcm_max, cur_bank);
    // What is assembled after the samples must not land in a full sample bank.
    const bool samples_written =
        (m.dpcm_max != 0 && d.dpcm_size != 0) || (m.xpcm_max != 0 && hasXPCMOwner(d.xpcm_tbl));
    // Sample rows whose image was dropped have a `dpcm_size` of 0 and do not bring this line by
    // themselves.
    if (samples_written) {
        out.put("\t.bank\t0\n");
    }
}

// Takes the same table, file lengths and maximum as writeXPCM, so that the two can agree on the
// banks. Call it instead of writing, not in addition.
void skipXPCMBanks(const Definitions& defs, const TableMaxima& m, int& cur_bank) {
    legacy::skipXPCMBanks(defs.xpcm_tbl, defs.xpcm_files, m.xpcm_max, cur_bank);
}

} // namespace velmoc::legacy
