// The legacy program's profile: fourteen tracks (A to F, P to W) for the
// console's channels, the FDS and namco106, its own command codes and
// messages, XPCM samples in data banks, labels named after the song data
// file, two output files and a result table of columns.
#include <algorithm>

#include "base/version.h"
#include "compiler/legacy_analyzer.h"
#include "compiler/legacy_expansion.h"
#include "compiler/legacy_generator.h"
#include "compiler/legacy_timing.h"
#include "definitions/legacy_dpcm.h"
#include "definitions/legacy_songinfo.h"
#include "profile/profile.h"
#include "source/classifier.h"

namespace velmoc {

namespace {

const char* const BANNER[] = {legacy_versionstr, nullptr};

void parseLegacyDefinitions(const DefinitionIndex& index, Definitions& d, InputFiles& inputs,
                            Diagnostics& diag) {
    // Each parser walks the whole index, so messages come grouped by kind.
    const DefinitionDialect& dialect = LEGACY_DEFINITIONS;
    parseDutyEnvelopes(index, d.tone_tbl, diag, dialect);
    parseVolumeEnvelopes(index, d.envelope_tbl, diag, dialect);
    parsePitchEnvelopes(index, d.pitch_env_tbl, diag, dialect);
    parseLfos(index, d.pitch_mod_tbl, diag, dialect);
    parseNoteEnvelopes(index, d.arpeggio_tbl, diag, dialect);
    parseLegacySamples(index, d.dpcm_tbl, inputs, diag);
    parseXpcmSamples(index, d.xpcm_tbl, d.xpcm_files, inputs, diag);
    parseFdsTones(index, d.fm_tone_tbl, diag, dialect);
    parseWavetableTones(index, d.wtb_tone_tbl, diag);
    parseN106Tones(index, d.n106_tone_tbl, diag, dialect);
}

constexpr ToneFileSection LEGACY_TONE_FILE[] = {
    ToneFileSection::SONG_FILE_INCLUDE,
    ToneFileSection::DUTY_ENVELOPES,
    ToneFileSection::VOLUME_ENVELOPES,
    ToneFileSection::PITCH_ENVELOPES,
    ToneFileSection::NOTE_ENVELOPES,
    ToneFileSection::LFOS,
    ToneFileSection::FDS_TONES_AND_EMPTY_EFFECTS,
    ToneFileSection::WAVETABLE_TONES,
    ToneFileSection::N106_TONES,
    ToneFileSection::SAMPLE_TABLE_AND_IMAGE,
    ToneFileSection::XPCM_SAMPLES,
    ToneFileSection::BANK_0_AFTER_SAMPLES,
    ToneFileSection::END,
};

// The song data labels start with the file's base name, so it must be one.
bool isLabel(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return true;
}

// A name the output writes between quotes.
bool hasNoQuoteOrLineBreak(const char* name) {
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\n' || *p == '\r') {
            return false;
        }
    }
    return true;
}

// Every name the output uses must be one it can hold: the labels' head,
// and, where the tone/envelope file is written, its include line of the
// song data file and the ".incbin" lines of the XPCM files.
bool namesFitLabelsAndQuotes(const Options& options, const Song& song, const Definitions& defs,
                             Diagnostics& diag) {
    const std::string& song_file = options.song_file;
    auto refuse = [&diag](const char* name) {
        diag.print(TEXT_NAME_NOT_FOR_OUTPUT, name);
        return false;
    };
    std::string path, base, ext;
    splitPath(song_file, path, base, ext);
    if (!isLabel(base)) {
        return refuse(song_file.c_str());
    }
    if (!options.write_tone_file) {
        return true;
    }
    if (song.include_song_file && !hasNoQuoteOrLineBreak(song_file.c_str())) {
        return refuse(song_file.c_str());
    }
    for (const SampleEntry& entry : defs.xpcm_tbl) {
        if (entry.flag != 0 && entry.index == -1 && entry.fname != nullptr &&
            !hasNoQuoteOrLineBreak(entry.fname)) {
            return refuse(entry.fname);
        }
    }
    return true;
}

// The song texts as comments, the octave direction, and the chips.
void writeSongTextsAndChips(Writer& out, Song& song, const LineRecord* lines) {
    writeTitle(out, lines);
    writeComposer(out, lines);
    writeMaker(out, lines);
    writeProgramer(out, lines);
    readOctaveDirection(lines, song.octave_reversed);
    out.format("SOUND_GENERATOR\tequ\t$%02x\n", song.chips);
}

// The legacy timing: positions truncated when stored.
TrackTotals timeTruncating(RecordList& records, Diagnostics&) {
    return timeLegacyTrack(records);
}

// A to F, and as many namco106 tracks from P on as the song has channels.
void chooseFirstTracks(const Song& song, CompiledTracks& tracks) {
    tracks.fill(0);
    const int count = std::min(LEGACY_BUILTIN_TRACKS + song.n106_track_num, LEGACY_TRACK_COUNT);
    for (int i = 0; i < count; ++i) {
        tracks[i] = 1;
    }
}

} // namespace

const Profile LEGACY_PROFILE = {
    .banner = BANNER,
    .wrong_switch = TEXT_WRONG_SWITCH,
    .honours_no_tone_file = true,
    .error_texts = legacy_error_texts,
    .closing_success = TEXT_COMPLETED_LEGACY,
    .closing_failure = TEXT_COMPLETED_LEGACY,
    .tracks = LEGACY_TRACKS,
    .initial_n106_tracks = 1, // without "#EX-NAMCO106" track P is still compiled
    .line_rules = LEGACY_LINES,
    .parseDefinitions = parseLegacyDefinitions,
    .placeSamples = placeSamplesInOneWindow,
    .tone_values_are_duty_indexes = true,
    .tone_file = LEGACY_TONE_FILE,
    .namesAreUsable = namesFitLabelsAndQuotes,
    .names_checked_first = true,
    .writeSongFileHead = writeSongTextsAndChips,
    .chooseTracks = chooseFirstTracks,
    .label_head = LabelHead::SONG_FILE_BASE_NAME,
    .commands = LEGACY_COMMAND_TABLE,
    .expansion = LEGACY_EXPANSION,
    .timeTrack = timeTruncating,
    .writeTrack = writeLegacyTrack,
    .writes_driver_config = false,
    .result_table = ResultTable::COLUMNS_BY_CHIP,
};

} // namespace velmoc
