// The song texts (#TITLE, #COMPOSER, #MAKER, #PROGRAMER) written as comments
// at the top of the song data file and as fixed-size byte macros for the driver.
#pragma once

#include "base/writer.h"
#include "source/classifier.h"

namespace velmoc {

constexpr int SONG_INFO_MACRO_BYTES = 32;

void writeSongTextComments(Writer& out, const Song& song);
// Writes exactly `max` bytes of `str` as db lines of eight; bytes after the
// first NUL are written as 0.
void writeTextBytes(Writer& out, const char* str, int max);
void writeSongTextMacros(Writer& out, const Song& song);

} // namespace velmoc
