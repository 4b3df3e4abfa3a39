// The MML analyzer: turns the text of one track, gathered from every track
// line and included score, into a flat list of command records.
#pragma once

#include <cstdint>

#include "compiler/command.h"
#include "source/reader.h"

namespace velmoc {

// A row of the command table: the command text, its code and the tracks
// (bit t for track t) that may use it. The row with code CMD_END and an empty
// text ends the table and matches any text.
struct MML {
    const char* cmd;
    int32_t num;
    uint32_t enable;
};
extern const MML mml[];

// Volume state: VOLUME_NONE before any volume, 0 to 31 the last absolute
// volume, VOLUME_ENVELOPE while an envelope drives the volume. Relative
// volumes need an absolute one.
constexpr int32_t VOLUME_NONE = -1;
constexpr int32_t VOLUME_ENVELOPE = 0x8000;
extern int32_t volume_flag;

// Appends the records of track `trk` found in `lptr` (and the tables it
// includes) to `list`. Returns false when the list reached its size limit:
// "Track data too long" was reported and reading the track stopped.
bool analyzeData(int trk, CmdList& list, LINE* lptr);

} // namespace velmoc
