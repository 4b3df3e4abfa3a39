// Path helpers: splitting a file name into folder, base name and extension,
// joining the pieces again, measuring a file, and telling whether two names
// stand for one file.
#pragma once

#include <string>
#include <vector>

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

// The files a run has read (scores, included scores, samples), so that no
// output is ever written over one of them.
struct InputFiles {
    std::vector<std::string> names;
};
void addInput(InputFiles& inputs, const char* name);

// Whether `a` and `b` name one file: the same file when both exist, the same
// path when either does not.
bool isSameFile(const std::string& a, const std::string& b);

// Deletes `name` only when it is a regular file: a device or pipe named as an
// output is never unlinked.
void removeRegularFile(const std::string& name);

} // namespace velmoc
