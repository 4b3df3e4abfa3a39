// The settings of one run that come from the command line: file names and
// switches. The compiler reads them; only the command line sets them.
#pragma once

#include <string>

namespace velmoc {

// Names of 256 bytes or more are refused before anything is read or written.
constexpr size_t FILE_NAME_MAX = 255;

struct Options {
    std::string fname[2];                // the score and the song data file
    std::string ef_name = "effect.h";    // the tone/envelope file
    std::string inc_name = "define.inc"; // the driver configuration file
    int include_flag = 0; // append an include of the song data to the tone/envelope file
    int ef_out_flag = 1;  // 0 after -n: the legacy program writes no tone/envelope file
    int debug_flag = 0;   // set by -x; nothing reads it
    int message_flag = 1; // 0 Japanese, anything else English
    int warning_flag = 1; // 0 suppresses numbered warnings
};

} // namespace velmoc
