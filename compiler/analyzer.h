// The MML analyzer: turns the text of one track, gathered from every track
// line and included score, into a flat list of command records.
#pragma once

#include <cstdint>

#include "compiler/command.h"
#include "source/classifier.h"
#include "source/diagnostics.h"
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

// Appends the records of track `trk` found in `lptr` (and the tables it
// includes) to `list`, reading and changing the track's analysis state; the
// score's "#OCTAVE-REV" turns ">" and "<" round. Returns false when the list
// reached its size limit: "Track data too long" was reported and reading the
// track stopped.
bool analyzeData(int trk, CmdList& list, LINE* lptr, Analysis& an, const Song& song,
                 Diagnostics& diag);

} // namespace velmoc
