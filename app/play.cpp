// Entry point of velmoc-play: compiles a score as velmoc does and renders the
// compiled output as a WAV file; everything is printed to standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/play_command_line.h"

int main(int argc, char** argv) {
    velmoc::ignoreSignalsOfFailedWrites();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    velmoc::Writer console(stdout);
    return velmoc::runPlay(args, console);
}
