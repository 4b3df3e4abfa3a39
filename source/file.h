// Path helpers: splitting a file name into folder, base name and extension,
// joining the pieces again, and measuring a file.
#pragma once

#include <string>

namespace velmoc {

bool is_pathdelimiter(char c);

// The concatenation path + name + ext is always the input.
void splitPath(const std::string& ptr, std::string& path, std::string& name, std::string& ext);
std::string makePath(const std::string& path, const std::string& name, const std::string& ext);

// False for a folder, whose bytes cannot be read, and for a pipe or socket,
// which has no length and would hold the run until someone writes to it.
bool isReadableFile(const char* name);

// Size in bytes, 0 when the file cannot be opened.
long getFileSize(const char* ptr);

} // namespace velmoc
