// The song texts (#TITLE, #COMPOSER, #MAKER, #PROGRAMER) written as comments
// at the top of the song data file and as fixed-size byte macros for the driver.
#pragma once

#include <cstdio>

#include "source/reader.h"

namespace velmoc {

constexpr int SONG_INFO_MACRO_BYTES = 32;

void writeSongInfo(std::FILE* fp, LINE* lptr);
// Writes exactly `max` bytes of `str` as db lines of eight; bytes after the
// first NUL are written as 0.
void printStrDb(std::FILE* fp, const char* str, int max);
void writeSongInfoMacro(std::FILE* fp);

} // namespace velmoc
