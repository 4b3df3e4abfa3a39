// Samples of the legacy program: "@DPCM" and "@XPCM" definitions (a file, a
// rate and an optional size), the DPCM image of one 16 KB window in banks 2
// and 3, and XPCM files included whole into data banks of their own.
#pragma once

#include <cstdint>

#include "base/diagnostics.h"
#include "base/file.h"
#include "base/writer.h"
#include "definitions/dpcm.h"
#include "source/reader.h"

namespace velmoc {

constexpr int LEGACY_DPCM_SAMPLE_MAX = 4096; // the longest DPCM sample
constexpr int XPCM_SAMPLE_MAX = 8191; // the longest XPCM sample, and what one XPCM bank holds
constexpr int DPCM_IMAGE_SIZE = 0x4000;

// The files behind the XPCM definitions: a bank holds a whole file whatever
// size the definition gives.
struct XpcmFiles {
    int32_t length[DPCM_MAX] = {};
};

// Every sample file named is recorded in `inputs`, found or not.
void parseLegacySamples(const DefinitionIndex& index, SampleEntry* dpcm_tbl, InputFiles& inputs,
                        Diagnostics& diag);
void parseXpcmSamples(const DefinitionIndex& index, SampleEntry* xpcm_tbl, XpcmFiles& files,
                      InputFiles& inputs, Diagnostics& diag);
void shareXpcmFiles(SampleEntry* tbl);
// Raises every length to a multiple of 16 and places each owner on a
// multiple of 64.
void alignLegacySamples(SampleEntry* tbl);
// Bytes the DPCM image needs: every owner raised to a multiple of 64.
int legacySampleImageSize(const SampleEntry* tbl);
// Whether any XPCM sample owns its file.
bool ownsXpcmFile(const SampleEntry* tbl);

// The DPCM table and, when `dpcm_size` is not 0, the image's bytes.
void writeLegacySamples(Writer& out, const SampleEntry* tbl, const char* str, int max,
                        const SampleImage& dpcm_data, int dpcm_size);
// The XPCM table and its banks from `cur_bank` on, which it advances.
void writeXpcmSamples(Writer& out, const SampleEntry* tbl, const XpcmFiles& files, const char* str,
                      int max, int& cur_bank);
// Advances `cur_bank` as writeXpcmSamples would, writing nothing.
void skipXpcmBanks(const SampleEntry* tbl, const XpcmFiles& files, int max, int& cur_bank);

} // namespace velmoc
