// Writes 16-bit mono samples as a WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmoc {

// The 44-byte header of a PCM WAV file holding `samples` 16-bit mono samples.
std::string wavHeader(size_t samples, int rate);
// Written whole under a temporary name, which then takes the file's name;
// false when the file could not be written whole (nothing then changed).
bool writeWav(const std::string& name, const std::vector<int16_t>& samples, int rate);

} // namespace velmoc
