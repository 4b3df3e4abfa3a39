// The labels that the compiled files define and the driver reads: the song
// data's label head, the tables at the head of the song data file, and the
// names of the tables in the tone/envelope file.
#pragma once

namespace velmoc {

// Every label of velmoc's song data starts with this head ("songdata_05",
// "songdata_05_lp"); the legacy program's start with the song data file's
// base name instead.
constexpr char SONG_DATA_LABEL[] = "songdata";

// The tables at the head of the song data file: each compiled track's start
// and loop point, and their banks.
constexpr char SOUND_DATA_TABLE[] = "sound_data_table";
constexpr char LOOP_POINT_TABLE[] = "loop_point_table";
constexpr char SOUND_DATA_BANK[] = "sound_data_bank";
constexpr char LOOP_POINT_BANK[] = "loop_point_bank";

// The names of the tables in the tone/envelope file; most are heads that
// the writers complete ("dutyenve_table", "fds_data_table").
constexpr char TONE_TABLE_NAME[] = "dutyenve";
constexpr char ENVELOPE_TABLE_NAME[] = "softenve";
constexpr char PITCH_ENV_TABLE_NAME[] = "pitchenve";
constexpr char ARPEGGIO_TABLE_NAME[] = "arpeggio";
constexpr char LFO_TABLE_NAME[] = "lfo_data";
constexpr char FDS_TABLE_NAME[] = "fds";
constexpr char N106_TABLE_NAME[] = "n106";
constexpr char VRC7_TABLE_NAME[] = "vrc7";
constexpr char DPCM_TABLE_NAME[] = "dpcm_data";
constexpr char WAVETABLE_TABLE_NAME[] = "pce";
constexpr char XPCM_TABLE_NAME[] = "xpcm_data";

} // namespace velmoc
