// The output files of a compilation: their names checked before anything is
// written (never over an input or another output, never over anything but a
// regular file), each file written whole under a temporary name, and at the
// end of the run either all of them renamed into place in the order they
// were written or the failure table applied to their names.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/file.h"
#include "base/output_file.h"
#include "base/writer.h"

namespace velmoc {

// Whether a compilation writes its files or only reports what it finds.
enum class Outputs {
    WRITE,   // the output files, as the command line names them
    NOTHING, // every phase runs, but no file is created, changed or removed
};

// A compiler's outputs, in the order they are written and renamed.
enum class OutputRole {
    TONE_FILE,     // the tone/envelope file
    SONG_DATA,     // the song data file
    DRIVER_CONFIG, // "define.inc", which a failure does not delete
};
constexpr size_t OUTPUT_ROLES = 3;

// How a run ends for its outputs.
enum class RunEnd {
    COMPLETED, // every output written whole and no error: all renamed into place
    FAILED,    // an error, a failed write or want of memory: the failure table
    STOPPED,   // an output could not be created: the outputs written before it are kept
};

// False, with the first offending name reported, when an output names an
// input, two outputs name one file, or an output exists and is not a
// regular file.
bool outputsAreSafe(const std::vector<const std::string*>& outputs, const InputFiles& inputs,
                    Diagnostics& diag);

class CompilerOutputs {
  public:
    explicit CompilerOutputs(Outputs mode) : mode_(mode) {}
    CompilerOutputs(const CompilerOutputs&) = delete;
    CompilerOutputs& operator=(const CompilerOutputs&) = delete;

    // Names an output of the run, once its names are accepted and before
    // any is written; the failure table then applies to that name.
    void expect(OutputRole role, const std::string& name);
    // Writes the output of `role` through `write`, each byte under its
    // temporary name. False when it could not be created (reported: the run
    // stops there); a failed write is reported and the run fails at its end.
    template <typename Write> bool produce(OutputRole role, Diagnostics& diag, Write write) {
        Writer* out = open(role, diag);
        if (out == nullptr) {
            return false;
        }
        write(*out);
        finish(role, diag);
        return true;
    }
    // Whether every output produced so far was written whole.
    bool allWhole() const;
    // Whether the run reached its outputs: one was created, or, for a run
    // that writes no file, made and let go.
    bool reached() const { return reached_; }
    // Renames the outputs into place or applies the failure table, as `end`
    // says; a run that never reached its outputs leaves every name as it
    // was. Returns how the run ended: an output that cannot take its name
    // is reported like a failed write and fails the run.
    RunEnd settle(RunEnd end, Diagnostics& diag);

  private:
    struct Slot {
        bool expected = false; // an output of this run
        std::string name;      // kept here: the run's options may go before the end
        std::unique_ptr<OutputPlace> place;
        std::unique_ptr<OutputFile> file;
        bool whole = false;
    };
    Writer* open(OutputRole role, Diagnostics& diag);
    void finish(OutputRole role, Diagnostics& diag);
    void applyFailureTable(Diagnostics& diag);
    void keepOrRemove(Slot& slot, bool keep, Diagnostics& diag);

    // Where the bytes of a run that writes no file go: the null device.
    class Discard {
      public:
        Discard();
        Discard(const Discard&) = delete;
        Discard& operator=(const Discard&) = delete;
        ~Discard();
        Writer& out() { return out_; }

      private:
        int fd_;
        Writer out_;
    };

    Outputs mode_;
    std::array<Slot, OUTPUT_ROLES> slots_;
    std::unique_ptr<Discard> discard_;
    bool reached_ = false;
};

} // namespace velmoc
