// Which tracks are compiled, the start and loop tables at the head of the song
// data file, each track's bank placement, and the driver configuration file.
#pragma once

#include "base/diagnostics.h"
#include "base/writer.h"
#include "format/bank.h"
#include "format/labels.h"
#include "source/classifier.h"

namespace velmoc {

// trk_flag[i] is 1 when track i is compiled and listed in the song tables.
void setActiveTracks(const Song& song, int trk_flag[TRACK_COUNT]);
void writeSongTables(Writer& out, const int trk_flag[TRACK_COUNT], const Banks& banks);
// Puts a track on the bank that #SETBANK chose for it, if any.
void placeTrackBank(Writer& out, int trk, const int trk_flag[TRACK_COUNT], Banks& banks,
                    Diagnostics& diag);
void writeDriverConfig(Writer& out, const Song& song, const Banks& banks);
// The extra sample banks follow the highest bank entered; all of them must
// lie within bank 127.
void checkSampleBanks(const Banks& banks, Diagnostics& diag);

} // namespace velmoc
