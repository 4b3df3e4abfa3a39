// The CommandRow analyzer of the legacy program: its command table and how each row
// reads its values; the shared walk turns one track's text, from every track
// line and included score, into a flat list of command records.
#pragma once

#include <cstdint>

#include "base/diagnostics.h"
#include "compiler/analyzer.h"
#include "compiler/command.h"
#include "compiler/legacy_command.h"
#include "source/classifier.h"
#include "source/reader.h"

namespace velmoc::legacy {

// Matched in order: the first row whose text starts the score text. The last
// row has an empty text and ends the table. Bit t of a row's tracks stands
// for track t of "ABCDEFPQRSTUVW".
extern const CommandRow LEGACY_COMMANDS[];

// Appends the records of track `trk` (0 to 13) found in its track lines to
// `list`, reading and changing the track's analysis
// state; the score's "#OCTAVE-REV" turns ">" and "<" round. Returns false
// when the list reached its size limit: "Track data too long" was reported
// and reading the track stopped.
bool analyzeData(int trk, RecordList& list, const TrackLines& lines, Analysis& an, const Song& song,
                 Diagnostics& diag);

} // namespace velmoc::legacy
