// The analyzer of the legacy program: its command table and how each row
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

namespace velmoc {

// Matched in order: the first row whose text starts the score text. The last
// row has an empty text and ends the table. Bit t of a row's tracks stands
// for track t of "ABCDEFPQRSTUVW".
extern const CommandRow LEGACY_COMMANDS[];

// The legacy program's commands, for tracks 0 to 13.
extern const CommandTable LEGACY_COMMAND_TABLE;

} // namespace velmoc
