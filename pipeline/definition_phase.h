// The definition phase: fills every definition table from the score, places
// and loads the samples, and writes the tone/envelope file, each as the
// program's profile says.
#pragma once

#include <string>

#include "base/diagnostics.h"
#include "base/file.h"
#include "base/writer.h"
#include "definitions/tables.h"
#include "format/bank.h"
#include "profile/profile.h"
#include "source/classifier.h"
#include "source/reader.h"

namespace velmoc {

// Parses every definition of `lines` into `defs`, places and loads the
// samples (recording the sample files in `inputs`) and returns how much of
// each table is written.
TableMaxima readDefinitions(const Profile& profile, LineRecord* lines, Definitions& defs,
                            Banks& banks, InputFiles& inputs, Diagnostics& diag);

// Writes the whole tone/envelope file; `song_file` is the song data file
// that `song.include_song_file` includes. Sample banks move `banks` on.
void writeToneEnvelopeFile(const Profile& profile, Writer& out, const Definitions& defs,
                           const TableMaxima& maxima, Banks& banks, const Song& song,
                           const std::string& song_file);

// Moves `banks` on as writing the tone/envelope file would, for a run that
// writes none, so that its song data keeps the same banks.
void skipToneEnvelopeFile(const Profile& profile, const Definitions& defs,
                          const TableMaxima& maxima, Banks& banks);

} // namespace velmoc
