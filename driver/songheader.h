// Which tracks are compiled, the start and loop tables at the head of the song
// data file, each track's bank placement, and the driver configuration file.
#pragma once

#include <cstdio>

#include "compiler/bank.h"

namespace velmoc {

// trk_flag[i] is 1 when track i is compiled and listed in the song tables.
void setActiveTracks(int trk_flag[TRACK_MAX]);
void writeSongTables(std::FILE* fp, const int trk_flag[TRACK_MAX]);
// Puts a track on the bank that #SETBANK chose for it, if any.
void placeTrackBank(std::FILE* fp, int trk, const int trk_flag[TRACK_MAX]);
void writeDriverConfig(std::FILE* fp);

} // namespace velmoc
