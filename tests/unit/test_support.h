// Helpers shared by the unit tests: reading back what a writer wrote, and
// command records made by hand.
#pragma once

#include <cstdio>
#include <string>

#include "compiler/command.h"

namespace velmoc::test {

// Everything written to `fp` so far; the file stays open.
inline std::string readAll(std::FILE* fp) {
    std::fflush(fp);
    std::rewind(fp);
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) {
        text.append(buf, n);
    }
    return text;
}

// Calls `write` with a temporary file and returns what it wrote there.
template <class Write> std::string written(Write&& write) {
    std::FILE* fp = std::tmpfile();
    if (fp == nullptr) {
        return "(no temporary file)";
    }
    write(fp);
    std::string text = readAll(fp);
    std::fclose(fp);
    return text;
}

// A record of line 1 of "t.mml".
inline CMD rec(int32_t code, double len = 0, int32_t a = PARAM_OMITTED, int32_t b = PARAM_OMITTED) {
    CMD c;
    c.filename = "t.mml";
    c.line = 1;
    c.cmd = code;
    c.len = len;
    c.param[0] = a;
    c.param[1] = b;
    return c;
}

} // namespace velmoc::test
