// The compilation driver of velmoc and the run's settings from the command
// line; it runs every phase once, in order, and decides the run's outcome.
#pragma once

#include <string>

#include "compiler/bank.h"
#include "source/classifier.h"
#include "source/diagnostics.h"
#include "source/reader.h"

namespace velmoc {

// Names of 256 bytes or more are refused before anything is read or written.
constexpr size_t FILE_NAME_MAX = 255;

extern std::string fname[2]; // the score and the song data file
extern std::string ef_name;  // the tone/envelope file
extern std::string inc_name; // the driver configuration file
extern int include_flag;     // append an include of the song data to the tone/envelope file
extern int debug_flag;       // set by -x; nothing reads it

extern LINE* line_ptr; // the score's line table

// 0 when every file was written and no error was reported, else -1.
int data_make();

} // namespace velmoc
