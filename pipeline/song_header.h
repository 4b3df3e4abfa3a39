// Which tracks are compiled, the start and loop tables at the head of the song
// data file, each track's bank placement, and the driver configuration file.
#pragma once

#include <string>

#include "base/diagnostics.h"
#include "base/writer.h"
#include "format/bank.h"
#include "format/labels.h"
#include "profile/profile.h"
#include "source/classifier.h"

namespace velmoc {

// The start and loop tables of the compiled tracks, and their banks unless
// banks are not switched; every label starts with `label_head`.
void writeSongTables(Writer& out, const std::string& label_head, const CompiledTracks& tracks,
                     const Banks& banks);
// Puts a track on the bank that #SETBANK chose for it, if any.
void placeTrackBank(Writer& out, int trk, const CompiledTracks& tracks, Banks& banks,
                    Diagnostics& diag);
void writeDriverConfig(Writer& out, const Song& song, const Banks& banks);
// The extra sample banks follow the highest bank entered; all of them must
// lie within bank 127.
void checkSampleBanks(const Banks& banks, Diagnostics& diag);

} // namespace velmoc
