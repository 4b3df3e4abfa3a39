// The command line of velmoc: the switches and file names read strictly from
// left to right into the options of a run, and the whole program run from
// them (banner, usage, the compilation and its closing text).
#pragma once

#include <string>
#include <vector>

#include "source/messages.h"
#include "source/options.h"
#include "source/writer.h"

namespace velmoc {

enum class Request {
    Compile, // compile the score
    Usage,   // show the usage text
    Version, // show the banner only
    Stop,    // a name was refused; nothing more is shown
};

// What the command line asks for.
struct Invocation {
    Options options;
    Request request = Request::Compile;
    int status = 1;             // exit status when nothing is compiled
    TextNo notice = TEXT_COUNT; // a complaint shown before the usage; TEXT_COUNT for none
    std::string notice_name;    // the name a refused name's complaint shows
};

// `args` are the arguments after the program's name.
Invocation parseCommandLine(const std::vector<std::string>& args);

// Runs velmoc as the command line asks; everything is printed to `console`.
// Returns the exit status.
int runVelmoc(const Invocation& invocation, Writer& console);

} // namespace velmoc
