// The printed list of the driver model's register writes: one line a write,
// "frame F cycle C $AAAA = $VV" (decimal frame and cycle, the address in
// four and the value in two lower-case hexadecimal digits), frame by frame
// in the order made, so that a second implementation can be compared with
// it line by line.
#pragma once

#include <string>

#include "base/writer.h"
#include "play/asm_image.h"
#include "play/playback.h"
#include "play/register_writes.h"

namespace velmoc {

// The line of one write, without its line end.
std::string writeLine(long frame, const RegisterWrite& write);

// Runs the driver model over `frames` frames of the tracks `tracks` and
// prints every write to `out`, a line each.
void dumpWrites(const AsmImage& image, const SongData& song, uint32_t tracks, long frames,
                Writer& out);

} // namespace velmoc
