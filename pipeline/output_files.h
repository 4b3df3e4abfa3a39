// The output files around a run: no output may be written over a file the
// run has read or over another output, each file is created, written and
// closed whole or reported, and a failed run deletes only regular files.
#pragma once

#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/file.h"
#include "base/writer.h"

namespace velmoc {

// False, with the first offending name reported, when an output names an
// input or two outputs name one file.
bool outputsAreSafe(const std::vector<const std::string*>& outputs, const InputFiles& inputs,
                    Diagnostics& diag);

// Creates, writes and closes one output file. False when it could not be
// created (the run stops there); `written` tells whether every byte of it
// reached the file, a failed write being reported with its name.
template <typename Write>
bool writeOutput(Diagnostics& diag, const std::string& name, bool& written, Write write) {
    OutputFile file(name);
    if (!file.isOpen()) {
        diag.print(TEXT_DONT_CREATE_FILE, name.c_str());
        return false;
    }
    write(file.out());
    written = file.close();
    if (!written) {
        diag.print(TEXT_CANT_WRITE_FILE, name.c_str());
    }
    return true;
}

} // namespace velmoc
