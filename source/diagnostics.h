// Reporting of numbered errors and warnings, with file and line, in the
// language chosen on the command line; errors mark the run as failed.
#pragma once

#include "source/messages.h"

namespace velmoc {

extern int message_flag; // 0 Japanese, anything else English
extern int warning_flag; // 0 suppresses numbered warnings
extern int error_flag;   // set by every error; never cleared during a run

// `file` may be null for reports about the whole song.
void dispError(int no, const char* file, int line);
void dispWarning(int no, const char* file, int line);

// The text of a message pair in the current language.
const char* chooseText(const MessagePair& pair);
const char* consoleText(TextNo no);

} // namespace velmoc
