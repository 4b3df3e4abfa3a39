// The bank jump of the legacy program: to the next data bank, whose labels
// run on across the tracks of a run. Its bytes go through the shared emitter
// without line comments.
#pragma once

#include <string>

#include "compiler/emitter.h"

namespace velmoc {

// Jumps to data bank `cur_bank`, whose label is named after `prefix`, and
// moves `cur_bank` on to the next bank.
void putDataBankJump(Emitter& em, const std::string& prefix, int& cur_bank);

} // namespace velmoc
