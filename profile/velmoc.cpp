// velmoc's profile: 28 tracks over the console's channels and six
// expansion chips, the full command set, bank switching of the song data,
// three output files and a result table of a row per track.
#include "base/version.h"
#include "compiler/generator.h"
#include "definitions/songinfo.h"
#include "profile/profile.h"

namespace velmoc {

namespace {

const char* const BANNER[] = {versionstr, patchstr, hogereleasestr, nullptr};

constexpr unsigned char FIRST_PRINTABLE = 0x20; // the bytes below it are control bytes

void parseVelmocDefinitions(const DefinitionIndex& index, Definitions& d, InputFiles& inputs,
                            Diagnostics& diag) {
    // Each parser walks the whole index, so messages come grouped by kind.
    parseDutyEnvelopes(index, d.tone_tbl, diag);
    parseVolumeEnvelopes(index, d.envelope_tbl, diag);
    parsePitchEnvelopes(index, d.pitch_env_tbl, diag);
    parseLfos(index, d.pitch_mod_tbl, diag);
    parseNoteEnvelopes(index, d.arpeggio_tbl, diag);
    parseSamples(index, d.dpcm_tbl, inputs, diag);
    parseFdsTones(index, d.fm_tone_tbl, diag);
    parseWavetableTones(index, d.wtb_tone_tbl, diag);
    parseVrc7Tones(index, d.vrc7_tone_tbl, diag);
    parseN106Tones(index, d.n106_tone_tbl, diag);
    parseFdsHardEffects(index, d.hard_effect_tbl, diag);
    parseFdsEffectWaves(index, d.effect_wave_tbl, diag);
}

constexpr ToneFileSection VELMOC_TONE_FILE[] = {
    ToneFileSection::DUTY_ENVELOPES,
    ToneFileSection::VOLUME_ENVELOPES,
    ToneFileSection::PITCH_ENVELOPES,
    ToneFileSection::NOTE_ENVELOPES,
    ToneFileSection::LFOS,
    ToneFileSection::FDS_TONES,
    ToneFileSection::FDS_HARD_EFFECTS,
    ToneFileSection::FDS_EFFECT_WAVES,
    ToneFileSection::N106_TONES,
    ToneFileSection::VRC7_TONES,
    ToneFileSection::SAMPLE_TABLE,
    ToneFileSection::SAMPLE_BYTES,
    ToneFileSection::WAVETABLE_TONES,
    ToneFileSection::EMPTY_XPCM_TABLE,
    ToneFileSection::SONG_FILE_INCLUDE,
    ToneFileSection::END,
};

// The include line writes the song data file's name between double quotes:
// a quote or a control byte in it, or a final backslash (which would escape
// the closing quote), would leave a line the assembler cannot read.
bool isIncludable(const std::string& name) {
    for (const char c : name) {
        if (c == '"' || static_cast<unsigned char>(c) < FIRST_PRINTABLE) {
            return false;
        }
    }
    return name.empty() || name.back() != '\\';
}

bool songFileIsIncludable(const Options& options, const Song& song, const Definitions&,
                          Diagnostics& diag) {
    const std::string& song_file = options.song_file;
    if (song.include_song_file && !isIncludable(song_file)) {
        diag.print(TEXT_NAME_NOT_FOR_OUTPUT, song_file.c_str());
        return false;
    }
    return true;
}

void writeVelmocSongFileHead(Writer& out, Song& song, const LineRecord*) {
    writeSongTextComments(out, song);
}

void compileTrackRun(CompiledTracks& tracks, int first, int count) {
    for (int i = first; i < first + count && i < TRACK_COUNT; ++i) {
        tracks[i] = 1;
    }
}

// A to F always; each chip's tracks as its directive gives them.
void chooseTracksOfTheChips(const Song& song, CompiledTracks& tracks) {
    tracks.fill(0);
    compileTrackRun(tracks, 0, BUILTIN_TRACKS);
    if (song.fds_track_num != 0) {
        tracks[FIRST_FDS] = 1;
    }
    compileTrackRun(tracks, FIRST_VRC7, song.vrc7_track_num);
    compileTrackRun(tracks, FIRST_VRC6, song.vrc6_track_num);
    compileTrackRun(tracks, FIRST_N106, song.n106_track_num);
    compileTrackRun(tracks, FIRST_FME7, song.fme7_track_num);
    compileTrackRun(tracks, FIRST_MMC5, song.mmc5_track_num);
}

} // namespace

const Profile VELMOC_PROFILE = {
    .banner = BANNER,
    .wrong_switch = TEXT_NOTHING_SWITCH,
    .honours_no_tone_file = false,
    .error_texts = nullptr,
    .closing_success = TEXT_COMPLETED,
    .closing_failure = TEXT_COMPILATION_FAILED,
    .tracks = VELMOC_TRACKS,
    .initial_n106_tracks = 0,
    .line_rules = VELMOC_LINES,
    .parseDefinitions = parseVelmocDefinitions,
    .placeSamples = placeSamplesInBanks,
    .tone_values_are_duty_indexes = false,
    .tone_file = VELMOC_TONE_FILE,
    .namesAreUsable = songFileIsIncludable,
    .names_checked_first = false,
    .writeSongFileHead = writeVelmocSongFileHead,
    .chooseTracks = chooseTracksOfTheChips,
    .label_head = LabelHead::SONG_DATA,
    .commands = VELMOC_COMMAND_TABLE,
    .expansion = VELMOC_EXPANSION,
    .timeTrack = timeTrack,
    .writeTrack = writeTrack,
    .writes_driver_config = true,
    .result_table = ResultTable::ROW_PER_TRACK,
};

} // namespace velmoc
