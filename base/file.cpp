#include "base/file.h"

#include <cstdio>
#include <filesystem>

namespace velmoc {

bool is_pathdelimiter(char c) {
    return c == '\\' || c == '/';
}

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

bool isReadableFile(const char* name) {
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::status(name, ec).type();
    return type != std::filesystem::file_type::directory &&
           type != std::filesystem::file_type::fifo && type != std::filesystem::file_type::socket;
}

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

void addInput(InputFiles& inputs, const char* name) {
    for (const std::string& known : inputs.names) {
        if (known == name) {
            return;
        }
    }
    inputs.names.emplace_back(name);
}

bool isSameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    if (!ec) {
        return same;
    }
    return a == b;
}

void removeRegularFile(const std::string& name) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) {
        std::filesystem::remove(name, ec);
    }
}

} // namespace velmoc
