// Path helpers: splitting a file name into folder, base name and extension,
// joining the pieces again, measuring a file, the file a name stands for
// (through folders and symbolic links) and whether two names stand for one.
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
// output is ever written over one of them, and the folder it reads them from.
struct InputFiles {
    std::vector<std::string> names; // as opened
    std::string folder;             // names not absolute are read from here; empty: the current
                                    // folder, as the programs do
};
void addInput(InputFiles& inputs, const char* name);

// The name a file named `name` is opened by when it is read from `folder`
// (empty: the current folder): `name` itself when absolute.
std::string inputPath(const std::string& folder, const char* name);

// The file `name` stands for, whether or not it exists: its folder resolved
// to its real path (symbolic links followed) joined with its last name, and
// a last name that is a symbolic link replaced by the file it points to.
std::string resolvedName(const std::string& name);

// Whether `a` and `b` name one file: the same file (device and inode) when
// both exist, the same resolved name when either does not.
bool isSameFile(const std::string& a, const std::string& b);

// What a name stands for, as an output sees it.
enum class FileKind {
    ABSENT,  // nothing that can be looked at (a symbolic link to nothing included)
    REGULAR, // a regular file, or a symbolic link to one
    OTHER,   // a folder, a named pipe, a device, a socket
};
FileKind fileKindOf(const std::string& name);

} // namespace velmoc
