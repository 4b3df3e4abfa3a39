#include "compiler/legacy_expansion.h"

#include "compiler/legacy_command.h"

namespace velmoc {

namespace {

// Only notes of the lower eight octaves share a tuplet's length; rests,
// waits, frequency notes and the top notes keep their own.
constexpr int32_t TUPLET_MEMBER_MAX = 127;

bool isTupletMember(int32_t code) {
    return code <= TUPLET_MEMBER_MAX;
}

} // namespace

const ExpansionRules LEGACY_EXPANSION = {
    .repeat_start = CODE_REPEAT_START,
    .repeat_end = CODE_REPEAT_END,
    .repeat_escape = CODE_REPEAT_ESCAPE,
    .tuplet_start = CODE_TUPLET_START,
    .tuplet_end = CODE_TUPLET_END,
    .tie = CODE_TIE,
    .is_tuplet_member = isTupletMember,
    .tuplet_ties_ignored = false,
    .empty_tuplet_reported = false,
    .unclosed_names_the_score = true,
};

} // namespace velmoc
