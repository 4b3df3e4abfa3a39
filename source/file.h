// Path helpers: splitting a file name into folder, base name and extension,
// joining the pieces again, and measuring a file.
#pragma once

#include <string>

namespace velmoc {

bool is_pathdelimiter(char c);

// The concatenation path + name + ext is always the input.
void splitPath(const std::string& ptr, std::string& path, std::string& name, std::string& ext);
std::string makePath(const std::string& path, const std::string& name, const std::string& ext);

// Size in bytes, 0 when the file cannot be opened.
long getFileSize(const char* ptr);

} // namespace velmoc
