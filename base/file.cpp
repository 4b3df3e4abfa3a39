/*
 * Helpers for file names and file kinds: taking names apart and joining them, listing a run's
 * inputs, and telling whether two names mean one file. They keep no state, and isSameFile leans on
 * resolvedName when a name cannot be looked up.
 */
#include "base/file.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace velmoc {

bool is_pathdelimiter(char c) {
    return c == '\\' || c == '/';
}

// The folder keeps its delimiter and the extension its dot, so makePath only has to join:
// "dir/a.b.mus" gives "dir/", "a.b" and ".mus".
void splitPath(const std::string& ptr, std::string& path, std::string& name, std::string& ext) {
    path.clear();
    name.clear();
    ext.clear();
    if (ptr.empty()) {
        return;
    }
    // The first byte is never taken as a delimiter: '/song.mml' has no folder.
    size_t base = 0;
    for (size_t i = ptr.size() - 1; i > 0; --i) {
        if (is_pathdelimiter(ptr[i])) {
            base = i + 1;
            break;
        }
    }
    size_t dot = ptr.rfind('.');
    // A dot in the folder part starts no extension, as in "v1.2/song".
    if (dot == std::string::npos || dot < base) {
        dot = ptr.size();
    }
    path = ptr.substr(0, base);
    name = ptr.substr(base, dot - base);
    ext = ptr.substr(dot);
}

std::string makePath(const std::string& path, const std::string& name, const std::string& ext) {
    return path + name + ext;
}

// Rules out kinds only: a missing file passes, and its opening has to fail later.
bool isReadableFile(const char* name) {
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::status(name, ec).type();
    return type != std::filesystem::file_type::directory &&
           type != std::filesystem::file_type::fifo && type != std::filesystem::file_type::socket;
}

// 0 stands for an empty file and for one that cannot be opened or measured.
long getFileSize(const char* ptr) {
    std::FILE* fp = std::fopen(ptr, "rb");
    if (fp == nullptr) {
        return 0;
    }
    long size = 0;
    if (std::fseek(fp, 0, SEEK_END) == 0) {
        size = std::ftell(fp);
        if (size < 0) {
            size = 0;
        }
    }
    std::fclose(fp);
    return size;
}

// Names are compared as spelled, so "a" and "./a" are both kept, in order of first use.
void addInput(InputFiles& inputs, const char* name) {
    for (const std::string& known : inputs.names) {
        if (known == name) {
            return;
        }
    }
    inputs.names.emplace_back(name);
}

std::string inputPath(const std::string& folder, const char* name) {
    if (folder.empty() || name[0] == '/') {
        return name;
    }
    return is_pathdelimiter(folder.back()) ? folder + name : folder + "/" + name;
}

namespace {

// As many links in a row as the system itself follows before it gives up.
constexpr int LINK_HOPS_MAX = 40;

} // namespace

std::string resolvedName(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    if (ec) {
        return name;
    }
    // Only the folder is resolved at once; the last part is followed link by link, so a link whose
    // target does not exist yet still leads to that target's name. The limit ends a circle of
    // links.
    for (int hop = 0; hop < LINK_HOPS_MAX; ++hop) {
        const fs::path last = p.filename();
        fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
        if (ec) {
            folder = p.parent_path().lexically_normal();
        }
        p = folder / last;
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) {
            break;
        }
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) {
            break;
        }
        // A relative target counts from the folder that holds the link.
        p = target.is_absolute() ? target : folder / target;
    }
    return p.string();
}

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // Device and inode match for hard and symbolic links alike, but both files must exist.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    return resolvedName(a) == resolvedName(b);
}

FileKind fileKindOf(const std::string& name) {
    // A name that cannot be looked at (a folder part missing or closed to
    // us) is no file yet: creating it fails when its turn comes.
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        return FileKind::ABSENT;
    }
    return S_ISREG(st.st_mode) ? FileKind::REGULAR : FileKind::OTHER;
}

} // namespace velmoc
