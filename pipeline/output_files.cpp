/*
 * Checks the output names, then takes each output through expect, open, finish and finally settle,
 * which puts the files in place or removes them. Each role has a slot that records how far its
 * output came: expected, created, written whole. settle decides from these records and from
 * whether any output was reached. A run that writes nothing takes the same path with the null
 * device as its target and leaves the file names alone.
 */
#include "pipeline/output_files.h"

#include <fcntl.h>
#include <unistd.h>

namespace velmoc {

bool outputsAreSafe(const std::vector<const std::string*>& outputs, const InputFiles& inputs,
                    Diagnostics& diag) {
    for (const std::string* output : outputs) {
        for (const std::string& input : inputs.names) {
            if (isSameFile(*output, input)) {
                diag.print(TEXT_OUTPUT_IS_INPUT, output->c_str());
                return false;
            }
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Starting behind `i` compares each pair once and never a name with itself; the later
        // output is the one reported.
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            if (isSameFile(*outputs[i], *outputs[j])) {
                diag.print(TEXT_OUTPUTS_SAME_NAME, outputs[j]->c_str());
                return false;
            }
        }
    }
    // Writing to a named pipe would wait for a reader, and replacing a
    // folder or a device is never what was meant.
    for (const std::string* output : outputs) {
        if (fileKindOf(*output) == FileKind::OTHER) {
            diag.print(TEXT_DONT_CREATE_FILE, output->c_str());
            return false;
        }
    }
    return true;
}

// `fd_` is declared before `out_` and so is set first, which the writer's construction relies on.
CompilerOutputs::Discard::Discard()
    : fd_(::open("/dev/null", O_WRONLY | O_CLOEXEC)), out_(FileDescriptor{fd_}) {}

CompilerOutputs::Discard::~Discard() {
    // The writer is let go while its descriptor is still open; closing first would leave it
    // holding a dead number.
    out_.abandon();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void CompilerOutputs::expect(OutputRole role, const std::string& name) {
    Slot& slot = slots_[static_cast<size_t>(role)];
    slot.expected = true;
    slot.name = name;
    // Without a place the slot cannot be opened for writing, so expect must come before open for
    // every role.
    if (mode_ == Outputs::WRITE) {
        slot.place = std::make_unique<OutputPlace>(name);
    }
}

Writer* CompilerOutputs::open(OutputRole role, Diagnostics& diag) {
    Slot& slot = slots_[static_cast<size_t>(role)];
    if (mode_ == Outputs::NOTHING) {
        reached_ = true;
        discard_ = std::make_unique<Discard>();
        return &discard_->out();
    }
    slot.file = std::make_unique<OutputFile>(*slot.place);
    if (!slot.file->isOpen()) {
        // An empty `file` is how settle and the failure table recognise an output that was not
        // created.
        slot.file.reset();
        diag.print(TEXT_DONT_CREATE_FILE, slot.name.c_str());
        return nullptr;
    }
    // Set only after success: if the very first output cannot be created, settle changes nothing.
    reached_ = true;
    return &slot.file->out();
}

void CompilerOutputs::finish(OutputRole role, Diagnostics& diag) {
    Slot& slot = slots_[static_cast<size_t>(role)];
    if (mode_ == Outputs::NOTHING) {
        discard_.reset();
        slot.whole = true;
        return;
    }
    slot.whole = slot.file->close();
    if (!slot.whole) {
        diag.print(TEXT_CANT_WRITE_FILE, slot.name.c_str());
    }
}

bool CompilerOutputs::allWhole() const {
    for (const Slot& slot : slots_) {
        // `whole` starts as false, so an expected output that has not been produced yet also makes
        // the answer false.
        if (slot.expected && !slot.whole) {
            return false;
        }
    }
    return true;
}

void CompilerOutputs::keepOrRemove(Slot& slot, bool keep, Diagnostics& diag) {
    // Keeping needs an existing `file`. A failed commit falls through to the removal below, as if
    // the output had not been wanted.
    if (keep && slot.file->commit()) {
        return;
    }
    if (keep) {
        diag.print(TEXT_CANT_WRITE_FILE, slot.name.c_str());
    }
    if (slot.file != nullptr) {
        slot.file->discard();
    }
    slot.place->removeRegularFile();
}

void CompilerOutputs::applyFailureTable(Diagnostics& diag) {
    for (size_t role = 0; role < OUTPUT_ROLES; ++role) {
        Slot& slot = slots_[role];
        if (!slot.expected) {
            continue;
        }
        if (static_cast<OutputRole>(role) != OutputRole::DRIVER_CONFIG) {
            // The other outputs are removed even when they were already renamed or never created.
            keepOrRemove(slot, false, diag);
        } else if (slot.file != nullptr) {
            // The driver configuration stays when it was written whole; one
            // cut short is no configuration at all. One the run never
            // reached is left as it was.
            keepOrRemove(slot, slot.whole, diag);
        }
    }
}

RunEnd CompilerOutputs::settle(RunEnd end, Diagnostics& diag) {
    if (mode_ == Outputs::NOTHING || !reached_) {
        return end;
    }
    if (end == RunEnd::FAILED) {
        applyFailureTable(diag);
        return end;
    }
    for (Slot& slot : slots_) {
        if (slot.file == nullptr) {
            continue; // not an output of this run, or not reached before it stopped
        }
        if (end == RunEnd::STOPPED) {
            // What was written whole before the stop stays, as it always did.
            keepOrRemove(slot, slot.whole, diag);
            continue;
        }
        // If the tone/envelope file has its name and the song data then fails, the failure table
        // removes both. Clearing `whole` first matters for the driver configuration, which would
        // otherwise be committed again.
        if (!slot.file->commit()) {
            diag.print(TEXT_CANT_WRITE_FILE, slot.name.c_str());
            slot.whole = false;
            applyFailureTable(diag);
            return RunEnd::FAILED;
        }
    }
    return end;
}

} // namespace velmoc
