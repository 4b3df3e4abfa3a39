/*
 * Words each report, writes it to the run's console and hands it to the observer, while the public
 * calls keep the counts and the failure mark.
 */
#include "base/diagnostics.h"

namespace velmoc {

namespace {

// The program's own wording wins; its list is searched up to the NO_ERROR entry, which a list must
// therefore have. Otherwise `no` indexes the general table.
const MessagePair& errorText(const ErrorText* own, ErrorNo no) {
    for (; own != nullptr && own->no != NO_ERROR; ++own) {
        if (own->no == no) {
            return own->text;
        }
    }
    return ERROR_MESSAGES[no];
}

} // namespace

void Diagnostics::report(Severity severity, int no, const SourcePlace& place, const char* text) {
    // Made in one piece and written at once: a score can report a million
    // times a track.
    std::string& piece = piece_;
    piece.assign(severity == Severity::ERROR ? "Error  : " : "Warning: ");
    if (place.file != nullptr) {
        piece += place.file;
        piece += ' ';
        Writer number(piece);
        number.putPadded(place.line, LINE_WIDTH);
        piece += ": ";
    }
    piece += text;
    piece += '\n';
    out.put(piece);
    if (observer) {
        observer(Report{severity, no, place, text});
    }
}

void Diagnostics::reportError(ErrorNo no, const SourcePlace& place) {
    error_reported = true;
    ++errors;
    report(Severity::ERROR, no, place, chooseText(errorText(error_texts, no)));
}

void Diagnostics::reportWarning(WarningNo no, const SourcePlace& place) {
    ++warnings;
    if (show_warnings) {
        report(Severity::WARNING, no, place, chooseText(WARNING_MESSAGES[no]));
    }
}

} // namespace velmoc
