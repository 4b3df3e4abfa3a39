// Output files that are never seen half written: each is written under a
// short temporary name (".velmoc-" and six random characters) in the folder
// of the file it replaces, and takes that file's name only when it is
// complete and closed. A name that is a symbolic link keeps its link; the
// file it points to is replaced. Once a file is open nothing here allocates
// or throws, so a run that fails for want of memory can still clean up.
#pragma once

#include <string>

#include "base/writer.h"

namespace velmoc {

// Where an output's file is: the folder it is in (the folder of a symbolic
// link's target), held open, and the file's name in that folder.
class OutputPlace {
  public:
    explicit OutputPlace(const std::string& name);
    OutputPlace(const OutputPlace&) = delete;
    OutputPlace& operator=(const OutputPlace&) = delete;
    ~OutputPlace();

    // False when the name can stand for no file: its folder cannot be
    // opened, or its last part is empty, "." or "..".
    bool isUsable() const { return folder_ >= 0 && !name_.empty(); }
    int folder() const { return folder_; }
    const char* name() const { return name_.c_str(); }
    // Deletes the file there when it is a regular file: a folder, pipe or
    // device is never unlinked.
    void removeRegularFile() const noexcept;

  private:
    int folder_ = -1;
    std::string name_;
};

// One output on its way to its place.
class OutputFile {
  public:
    // Creates the temporary file beside the output's file; isOpen() tells
    // whether it could be. An existing file that this process may not write
    // is not replaced either.
    explicit OutputFile(const OutputPlace& place);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file unless it took the output's name.
    ~OutputFile() { discard(); }

    bool isOpen() const { return temp_.fd >= 0; }
    Writer& out() { return out_; }
    // Writes what is buffered and closes the temporary file; true when every
    // byte reached it and it closed without error.
    bool close() noexcept;
    // Closes the file if it is open and, when it was written whole, renames
    // it over the output's name. True when the output now holds it.
    bool commit() noexcept;
    // Closes the file if it is open and removes it.
    void discard() noexcept;

  private:
    // ".velmoc-" and six characters, and the byte that ends them.
    static constexpr size_t TEMP_NAME_SIZE = 15;
    // The temporary file: closed and removed with its holder, unless renamed.
    struct Temporary {
        explicit Temporary(const OutputPlace& place);
        Temporary(const Temporary&) = delete;
        Temporary& operator=(const Temporary&) = delete;
        ~Temporary();
        void closeFile() noexcept;
        void remove() noexcept;

        int folder;
        int fd = -1;
        bool exists = false;
        bool closed_ok = true;
        char name[TEMP_NAME_SIZE] = {};
    };

    const OutputPlace& place_;
    Temporary temp_;
    Writer out_;
    bool whole_;             // every byte so far reached the temporary file
    bool committed_ = false; // the temporary file took the output's name
};

} // namespace velmoc
