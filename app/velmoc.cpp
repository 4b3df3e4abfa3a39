// Entry point of velmoc: the arguments become the run's options, the run
// prints everything to standard output and its status is the exit status.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv) {
    velmoc::ignoreSignalsOfFailedWrites();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const velmoc::Profile& profile = velmoc::VELMOC_PROFILE;
    const velmoc::Invocation invocation = velmoc::parseCommandLine(profile, args);
    velmoc::Writer console(stdout);
    return velmoc::runProgram(profile, invocation, console);
}
