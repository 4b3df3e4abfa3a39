// The byte-code of velmoc's driver: the first byte of each event the
// generator writes and the driver reads, and how much one track may hold.
#pragma once

#include "format/bank.h"

namespace velmoc {

// First bytes of the driver's events, with the operand that turns an
// effect off.
enum DriverOpcode : int {
    OP_REPEAT_END = 0xa0,     // count byte, then the start address
    OP_REPEAT_ESCAPE = 0xa1,  // the exit address
    OP_FM_LFO_FF = 0xec,      // "FF"
    OP_FM_LFO_FS = 0xed,      // "FS", "FSOF"
    OP_BANK_JUMP = 0xee,      // target bank * 2, then the target address
    OP_DRIVER_M = 0xef,       // "M"
    OP_PAN = 0xf0,            // pan/volume byte
    OP_DRIVER_W = 0xf1,       // "W"
    OP_MODE = 0xf2,           // "N"
    OP_HARD_EFFECT = 0xf3,    // "MH", "MHOF"
    OP_WAIT = 0xf4,           // time passes, the key stays as it is
    OP_POKE = 0xf5,           // address low, address high, value
    OP_FREQUENCY = 0xf6,      // key on with a raw frequency value
    OP_NOTE_ENVELOPE = 0xf7,  // "EN", "ENOF"
    OP_PITCH_ENVELOPE = 0xf8, // "EP", "EPOF"
    OP_SWEEP = 0xf9,          // "s"
    OP_DETUNE = 0xfa,         // "D"
    OP_LFO = 0xfb,            // "MP", "MPOF"
    OP_REST = 0xfc,           // key off
    OP_VOLUME = 0xfd,         // volume or envelope
    OP_TONE = 0xfe,           // tone
    OP_END = 0xff,            // end of the track's data
    OP_OPERAND_OFF = 0xff,    // operand of the "...OF" forms
    OP_LENGTH_MAX = 0xff,     // a length byte holds at most this many frames
};

// All song data must fit into the 128 banks of 8 KB, so no track that can be
// assembled writes more bytes than that. A track that would is refused with
// "Track data too long" at the command that passed the limit, and writes
// nothing more: a score cannot make the output grow without bound.
constexpr long TRACK_BYTES_MAX = long{BANK_COUNT} * BANK_SIZE;

} // namespace velmoc
