// The definition phase of the legacy program: its ten definition kinds, the
// DPCM image and the XPCM samples, and the tone/envelope file in its order.
#pragma once

#include <string>

#include "definitions/legacy_dpcm.h"
#include "pipeline/definition_phase.h"

namespace velmoc::legacy {

// The definition tables of a legacy run; of velmoc's tables it uses the
// sequences, LFOs, FDS, wavetable and namco106 tones and both sample tables.
struct Definitions : velmoc::Definitions {
    XpcmFiles xpcm_files; // the length of each XPCM definition's file
};

// Parses every definition into `defs`, places and loads the samples
// (recording the sample files in `inputs`) and returns how much of each
// table is written.
TableMaxima readDefinitions(LINE* lptr, Definitions& defs, InputFiles& inputs, Diagnostics& diag);

// Writes the whole tone/envelope file; the XPCM banks advance `cur_bank`.
void writeToneEnvelopeFile(Writer& out, const Definitions& defs, const TableMaxima& m,
                           int& cur_bank, const Song& song, const std::string& song_file);

// Advances `cur_bank` as the XPCM banks would, for a run without a
// tone/envelope file, so that its song data keeps the same banks.
void skipXPCMBanks(const Definitions& defs, const TableMaxima& m, int& cur_bank);

} // namespace velmoc::legacy
