/*
 * Turns the driver model's register writes into text, frame by frame, each line passed to the
 * writer as it is made.
 */
#include "play/write_dump.h"

#include <cstdio>

#include "play/driver_model.h"

namespace velmoc {

std::string writeLine(long frame, const RegisterWrite& write) {
    char line[64];
    // Frame 3, cycle 120, address 0x4000 and value 15 give "frame 3 cycle 120 $4000 = $0f".
    std::snprintf(line, sizeof line, "frame %ld cycle %u $%04x = $%02x", frame,
                  static_cast<unsigned>(write.cycle), static_cast<unsigned>(write.address),
                  static_cast<unsigned>(write.value));
    return line;
}

void dumpWrites(const AsmImage& image, const SongData& song, uint32_t tracks, long frames,
                Writer& out) {
    // One model serves the whole loop, since each nextFrame() continues from the last.
    DriverModel model(image, song, tracks);
    for (long f = 0; f < frames; ++f) {
        for (const RegisterWrite& w : model.nextFrame()) {
            out.put(writeLine(f, w));
            out.put("\n");
        }
    }
}

} // namespace velmoc
