// The command line of both programs: the switches and file names read
// strictly from left to right into the options of a run, and the whole
// program run from them (banner, usage, the compilation and its closing text)
// as the program's profile says.
#pragma once

#include <string>
#include <vector>

#include "base/messages.h"
#include "base/options.h"
#include "base/writer.h"
#include "pipeline/run.h"
#include "profile/profile.h"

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
Invocation parseCommandLine(const Profile& profile, const std::vector<std::string>& args);

// Runs the program as the command line asks; everything is printed to
// `console`. Returns the exit status: 1 as well when the console could not
// take everything printed. `record`, when given, receives what a
// compilation did.
int runProgram(const Profile& profile, const Invocation& invocation, Writer& console,
               CompileRecord* record = nullptr);
// The lines a program prints first.
void putBanner(const Profile& profile, Writer& console);
// Called once by each program's main: a write past the file-size limit or
// to a closed pipe then fails like any failed write, which the run reports,
// instead of ending the process where it stands.
void ignoreSignalsOfFailedWrites();

} // namespace velmoc
