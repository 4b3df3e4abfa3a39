// Which tracks are compiled, the start and loop tables at the head of the song
// data file, each track's bank placement, and the driver configuration file.
#pragma once

#include "base/diagnostics.h"
#include "base/writer.h"
#include "format/bank.h"
#include "source/classifier.h"

namespace velmoc {

// First track of each sound source in the track list.
enum FirstTrack {
    FIRST_DPCM = 4,
    FIRST_VRC7 = 6,
    FIRST_VRC6 = 12,
    FIRST_FDS = 15,
    FIRST_N106 = 15,
    FIRST_FME7 = 23,
    FIRST_MMC5 = 26,
};

// The tables at the head of the song data file: each compiled track's start
// and loop point, and their banks.
constexpr char SOUND_DATA_TABLE[] = "sound_data_table";
constexpr char LOOP_POINT_TABLE[] = "loop_point_table";
constexpr char SOUND_DATA_BANK[] = "sound_data_bank";
constexpr char LOOP_POINT_BANK[] = "loop_point_bank";

// trk_flag[i] is 1 when track i is compiled and listed in the song tables.
void setActiveTracks(const Song& song, int trk_flag[TRACK_MAX]);
void writeSongTables(Writer& out, const int trk_flag[TRACK_MAX], const Banks& banks);
// Puts a track on the bank that #SETBANK chose for it, if any.
void placeTrackBank(Writer& out, int trk, const int trk_flag[TRACK_MAX], Banks& banks,
                    Diagnostics& diag);
void writeDriverConfig(Writer& out, const Song& song, const Banks& banks);
// The extra sample banks follow the highest bank entered; all of them must
// lie within bank 127.
void checkSampleBanks(const Banks& banks, Diagnostics& diag);

} // namespace velmoc
