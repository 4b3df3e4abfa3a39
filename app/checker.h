// velmoc-check: a score read exactly as the compiler reads it, with nothing
// written, and every report of the compiler and every likely mistake the
// compiler passes over in silence told with its place, as text or JSON.
#pragma once

#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "profile/profile.h"

namespace velmoc {

// Each kind of finding. The first two are the compiler's own reports; the
// others are likely mistakes the compiler accepts.
enum class Check {
    COMPILER_ERROR,
    COMPILER_WARNING,
    UNDEFINED_ENVELOPE,
    UNDEFINED_PITCH_ENVELOPE,
    UNDEFINED_NOTE_ENVELOPE,
    UNDEFINED_LFO,
    UNDEFINED_TONE,
    UNDEFINED_WAVE,
    TRACK_WITHOUT_CHIP,
    QUOTED_INCLUDE,
    UNCLOSED_DRIVER_REPEAT,
    STRAY_LETTER_IN_DEFINITION,
    UNUSED_DEFINITION,
    VOLUME_OUT_OF_RANGE,
    OCTAVE_OUT_OF_RANGE,
    LOOP_LENGTHS_DIFFER,
    COUNT
};

// One finding: `file` empty for a report without a place, `column` 0 when it
// names no column, `end_column` the column after the text it names (0: not
// known).
struct Finding {
    std::string file;
    int line = 0;
    int column = 0;
    int end_column = 0;
    Severity severity = Severity::ERROR;
    Check check = Check::COMPILER_ERROR;
    std::string message; // UTF-8
    std::string hint;    // empty: none
};

// The name a finding's kind is shown and switched off by (`-Wno-NAME`).
const char* checkName(Check check);
// The kind of a name, or Check::COUNT for a name of none.
Check checkNamed(const std::string& name);

struct CheckOptions {
    const Profile* profile = nullptr;
    Language language = Language::ENGLISH;
    bool enabled[static_cast<int>(Check::COUNT)] = {};
};

// Checks the score `score` and appends its findings, reports of the same
// text at the same place merged into one, in the order of their places: by
// file (the score first, then in the order the run read them), line and
// column, a report without a place first and one at a file's end last in
// its file; findings at one place keep the order of the run.
void checkScore(const CheckOptions& options, const std::string& score,
                std::vector<Finding>& findings);
// The same for a score whose text the caller holds (an editor's buffer, in
// the 8-bit encoding the compiler reads): `text` is read in place of the
// file `score`, and the files it includes and its samples are read from
// `folder` (empty: the current folder).
void checkText(const CheckOptions& options, const std::string& score, const std::string& text,
               const std::string& folder, std::vector<Finding>& findings);

// "file:line:column: error: text [name]" lines, each followed by its hint.
std::string findingsAsText(const std::vector<Finding>& findings);
// One JSON array of the findings.
std::string findingsAsJson(const std::vector<Finding>& findings);

} // namespace velmoc
