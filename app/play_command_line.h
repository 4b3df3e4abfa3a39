// The command line of velmoc-play: its own options, taken out of the
// arguments before the rest is read as velmoc's, and the run that compiles
// the score and renders the compiled output as a WAV file, or joins it
// with the sound driver into an NSF file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/writer.h"

namespace velmoc {

struct PlayOptions {
    std::string wav;      // the WAV or NSF file; empty: the score's name with ".wav" or ".nsf"
    bool nsf = false;     // an NSF file is written instead of a WAV file
    std::string wav_only; // the first option given that only a WAV file takes
    int loops = 1;        // further passes of the looped part
    double seconds = -1;  // a cap on the length; below 0 none
    uint32_t tracks = 0xffffffffu;
    std::string dump; // where the register writes are listed ("-": standard output); empty: nowhere
    bool usage = false; // velmoc's usage is shown; the preview's options follow it
};

// Takes the preview's options out of `args` and leaves velmoc's in `rest`.
// False with `problem` set when an option is wrong.
bool parsePlayArguments(const std::vector<std::string>& args, PlayOptions& play,
                        std::vector<std::string>& rest, std::string& problem);

// The whole run of velmoc-play; returns the exit status.
int runPlay(const std::vector<std::string>& args, Writer& console);

} // namespace velmoc
