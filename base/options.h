// The settings of one run that come from the command line: file names and
// switches. The compiler reads them; only the command line sets them.
#pragma once

#include <string>

#include "base/messages.h"

namespace velmoc {

// Names of 256 bytes or more are refused before anything is read or written.
constexpr size_t FILE_NAME_MAX = 255;

struct Options {
    std::string score_file;                 // the score as given
    std::string song_file;                  // the song data file, given or named after the score
    std::string tone_file = "effect.h";     // the tone/envelope file
    std::string config_file = "define.inc"; // the driver configuration file
    bool include_song_file = false; // end the tone/envelope file with an include of the song data
    bool write_tone_file = true; // false after -n: the legacy program writes no tone/envelope file
    bool debug = false;          // set by -x; nothing reads it
    Language language = Language::ENGLISH;
    bool show_warnings = true; // false after -w: numbered warnings are not shown
    // For a caller that holds the score's text itself (an editor's buffer):
    // the bytes read in place of the file `score_file`, whose name still
    // stands in every report. Null: the file is read. Only the checker's
    // callers set this and the next.
    const std::string* score_text = nullptr;
    // The folder that the score, included scores and samples named by a
    // relative path are read from; empty: the current folder.
    std::string input_folder;
};

} // namespace velmoc
