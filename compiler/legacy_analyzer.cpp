/*
 * Maps the text of each legacy score command to a code, the tracks that accept it, a way of
 * reading its values and the bounds and error for them. The shared walk matches a row of the
 * table, then calls readLegacyCommand through LEGACY_COMMAND_TABLE with the scan state, and the
 * row's handling picks the reader. Tempo and volume are read here because they update the analysis
 * state that later commands depend on: "#" lengths use the tempo and "v+" and "v-" use the current
 * volume. The remaining commands go to the legacy record builders or the shared readers.
 */
#include "compiler/legacy_analyzer.h"

#include <cstdint>
#include <cstring>

#include "compiler/analyzer.h"
#include "source/classifier.h"

namespace velmoc {

namespace {

// Fourteen bits, 0 to 13, one for each letter of "ABCDEFPQRSTUVW"; a new track would need a wider
// mask here.
constexpr uint32_t ALL = 0x3fff;
constexpr uint32_t LEGACY_ONLY_B = 0x0002;
constexpr uint32_t ONLY_F = 0x0020;
constexpr uint32_t A_TO_F = 0x003f;
// Bits 0, 1 and 5. Track P is bit 6, straight after F, so the masks follow the track order and not
// the alphabet.
constexpr uint32_t ABF = 0x0023;
constexpr uint32_t E_F_AND_P_TO_W = 0x3ff0;
// Bits 2 and 4 are clear, which leaves out tracks C and E.
constexpr uint32_t ABDF_AND_P_TO_W = 0x3feb;
constexpr uint32_t P_TO_W = 0x3fc0;

// The written octave of internal octave 0, one lower than velmoc's.
constexpr int32_t LEGACY_OCTAVE_WRITTEN_LOWEST = 1;
// The generator keeps five bits of a volume (0x1f) beside its 0x80 mark, so 31 is the largest
// value that survives unchanged.
constexpr int32_t LEGACY_VOLUME_MAX = 31;
constexpr int32_t LEGACY_ENVELOPE_MAX = 127;
// Track P has six legacyVolume bits and fewer envelopes.
constexpr int32_t P_VOLUME_MAX = 63;
// On track P the generator adds the number to 0xc0 and keeps six bits of it, so 64 would come out
// as envelope 0.
constexpr int32_t P_ENVELOPE_MAX = 63;
// 255 selects the off form of the commands that take it.

// Only the low 7 bits of a driver repeat count reach the driver.
constexpr int32_t LEGACY_DRIVER_REPEAT_COUNT_MAX = 127;
constexpr int32_t ANY = VALUE_ANY;

} // namespace

// Matching takes the first row whose text starts the score text, so a command
// must come after the longer ones that share its beginning.
constexpr CommandRow LEGACY_COMMANDS[] = {
    {"c", 0, ALL, Handling::NOTE_LETTER},
    {"d", 2, ALL, Handling::NOTE_LETTER},
    {"e", 4, ALL, Handling::NOTE_LETTER},
    {"f", 5, ALL, Handling::NOTE_LETTER},
    {"g", 7, ALL, Handling::NOTE_LETTER},
    {"a", 9, ALL, Handling::NOTE_LETTER},
    {"b", 11, ALL, Handling::NOTE_LETTER},
    {"@n", CODE_NOTE_FREQUENCY, A_TO_F, Handling::NOTE_FREQUENCY},
    {"n", CODE_NOTE_NUMBER, ALL, Handling::NOTE_NUMBER},
    {"w", CODE_WAIT, ALL, Handling::LENGTH_ONLY},
    {"t", CODE_TEMPO, ALL, Handling::TEMPO, 0, ANY, ERR_TEMPO_VALUE},
    {"o", CODE_OCTAVE, ALL, Handling::OCTAVE},
    {">", CODE_OCTAVE_UP, ALL, Handling::OCTAVE_UP},
    {"<", CODE_OCTAVE_DOWN, ALL, Handling::OCTAVE_DOWN},
    {"l", CODE_LENGTH, ALL, Handling::DEFAULT_LENGTH},
    {"v+", CODE_VOLUME_UP, ALL, Handling::VOLUME_UP, 0, LEGACY_VOLUME_MAX,
     ERR_RELATIVE_VOLUME_OVER},
    {"v-", CODE_VOLUME_DOWN, ALL, Handling::VOLUME_DOWN, 0, LEGACY_VOLUME_MAX,
     ERR_RELATIVE_VOLUME_UNDER},
    {"v", CODE_VOLUME, ALL, Handling::VOLUME, 0, LEGACY_VOLUME_MAX, ERR_VOLUME_VALUE},
    {"NB", CODE_NEW_BANK, ALL, Handling::ONE_VALUE},
    {"FSOF", CODE_FM_LFO_OFF, LEGACY_ONLY_B, Handling::NO_VALUE},
    {"FS", CODE_FM_LFO_FS, LEGACY_ONLY_B, Handling::RANGE, 0, 255, ERR_FM_LFO_WRONG},
    {"FF", CODE_FM_LFO_FF, LEGACY_ONLY_B, Handling::RANGE, 0, 255, ERR_FM_LFO_WRONG},
    {"N", CODE_MODE, E_F_AND_P_TO_W, Handling::RANGE, 0, 1, ERR_TONE_NUMBER},
    {"PL", CODE_PAN_LEFT, ALL, Handling::RANGE, 0, 15, ERR_VOLUME_VALUE},
    {"PR", CODE_PAN_RIGHT, ALL, Handling::RANGE, 0, 15, ERR_VOLUME_VALUE},
    {"PC", CODE_PAN_CENTER, ALL, Handling::RANGE, 0, 15, ERR_VOLUME_VALUE},
    {"P", CODE_PAN, ALL, Handling::RANGE, 0, 255, ERR_VOLUME_VALUE},
    {"W", CODE_DRIVER_W, ALL, Handling::RANGE, 0, ANY, ERR_TONE_NUMBER},
    {"EPOF", CODE_PITCH_ENVELOPE_OFF, ALL, Handling::NO_VALUE},
    {"EP", CODE_PITCH_ENVELOPE, ALL, Handling::OFF_OR_RANGE, 0, 127, ERR_PITCH_ENVELOPE_NUMBER},
    {"ENOF", CODE_NOTE_ENVELOPE_OFF, ALL, Handling::NO_VALUE},
    {"EN", CODE_NOTE_ENVELOPE, ALL, Handling::OFF_OR_RANGE, 0, 127, ERR_NOTE_ENVELOPE_NUMBER},
    {"MPOF", CODE_LFO_OFF, ALL, Handling::NO_VALUE},
    {"MP", CODE_LFO, ALL, Handling::OFF_OR_RANGE, 0, 63, ERR_LFO_NUMBER},
    {"M", CODE_DRIVER_M, ALL, Handling::RANGE, 0, ANY, ERR_TONE_NUMBER},
    {"EH", CODE_HARD_ENVELOPE, ONLY_F, Handling::HARD_ENVELOPE, 0, 0, ERR_ENVELOPE_VALUE},
    {"D", CODE_DETUNE, ALL, Handling::OFF_OR_RANGE, -127, 126, ERR_DETUNE_VALUE},
    {"@q", CODE_QUANTIZE_FRAMES, ALL, Handling::ONE_VALUE},
    {"@vr", CODE_REL_ENVELOPE, ABDF_AND_P_TO_W, Handling::ENVELOPE, 0, LEGACY_ENVELOPE_MAX,
     ERR_ENVELOPE_NUMBER},
    {"@v", CODE_ENVELOPE, ALL, Handling::ENVELOPE, 0, LEGACY_ENVELOPE_MAX, ERR_ENVELOPE_NUMBER},
    {"@@", CODE_TONE_SEQUENCE, P_TO_W, Handling::RANGE, 0, 127, ERR_TONE_NUMBER},
    {"@", CODE_TONE, P_TO_W, Handling::RANGE, 0, 3, ERR_TONE_NUMBER},
    {"s", CODE_SWEEP, ABF, Handling::PAIR_IN_RANGE, 0, 15, ERR_SWEEP_VALUE},
    {"&", CODE_SLUR, ALL, Handling::NO_VALUE},
    {"y", CODE_POKE, ALL, Handling::TWO_VALUES},
    {"x", CODE_RAW_DATA, ALL, Handling::TWO_VALUES},
    {"|:", CODE_DRIVER_REPEAT_START, ALL, Handling::NO_VALUE},
    {":|", CODE_DRIVER_REPEAT_END, ALL, Handling::REPEAT_COUNT, REPEAT_COUNT_DEFAULT,
     LEGACY_DRIVER_REPEAT_COUNT_MAX, ERR_REPEAT_COUNT},
    {"\\", CODE_DRIVER_REPEAT_ESCAPE, ALL, Handling::NO_VALUE},
    {"L", CODE_LOOP_POINT, ALL, Handling::NO_VALUE},
    {"[", CODE_REPEAT_START, ALL, Handling::NO_VALUE},
    {"]", CODE_REPEAT_END, ALL, Handling::REPEAT_COUNT, REPEAT_COUNT_DEFAULT, ANY,
     ERR_REPEAT_COUNT},
    {"|", CODE_REPEAT_ESCAPE, ALL, Handling::NO_VALUE},
    {"{", CODE_TUPLET_START, ALL, Handling::NO_VALUE},
    {"}", CODE_TUPLET_END, ALL, Handling::LENGTH_ONLY},
    {"q", CODE_QUANTIZE, ALL, Handling::RANGE, 1, 8, ERR_QUANTIZE_VALUE},
    {"r", CMD_REST, ALL, Handling::LENGTH_ONLY},
    {"^", CODE_TIE, ALL, Handling::LENGTH_ONLY},
    {"!", CODE_DATA_END_MARK, ALL, Handling::DATA_END},
    {"", CMD_END, ALL, Handling::TABLE_END},
};

namespace {

// The top of a legacyVolume or envelope range, which is lower on track P.
int32_t rangeTop(const CommandScan& s, int32_t p_max) {
    // A row holds a single upper bound, so track P replaces it here: 63 instead of 31 for volumes,
    // and 63 instead of 127 for envelopes.
    return s.trk == LEGACY_TRACK_P ? p_max : s.row.high;
}

// The legacyTempo stays unchanged after its error, but the record stays.
void legacyTempo(CommandScan& s) {
    s.values(1, s.row.num);
    // The value is read before this test so that the scanner moves past it even when the command
    // is not enabled; the state must then stay as it was.
    if (s.enable == 0) {
        return;
    }
    if (inRange(s.rec.param[0], s.row.low, s.row.high)) {
        // Later lengths written in "#" frames are converted to counts at this tempo, so it has to
        // change in text order.
        s.an.tempo = s.rec.param[0];
    } else {
        s.error(s.row.error);
    }
}

// Reads an absolute volume and remembers it as the base for later "v+" and "v-". A rejected value
// leaves the base alone, so they go on from the last accepted volume.
void legacyVolume(CommandScan& s) {
    s.values(1, CODE_VOLUME);
    if (s.enable == 0) {
        return;
    }
    if (inRange(s.rec.param[0], s.row.low, rangeTop(s, P_VOLUME_MAX))) {
        s.an.volume_state = s.rec.param[0];
    } else {
        s.drop(s.row.error);
    }
}

// "v+" and "v-" become absolute volumes here, in text order; each checks
// one bound only.
void legacyRelativeVolume(CommandScan& s) {
    // Recorded under the code of "v" and not the row's own, because the generator has no case for
    // relative volumes.
    s.values(1, CODE_VOLUME);
    if (s.enable == 0) {
        return;
    }
    const int32_t top = rangeTop(s, P_VOLUME_MAX);
    // A bare "v+" or "v-" moves by one, while a written 0 is kept as a step of 0.
    const int32_t step = s.rec.param[0] == PARAM_OMITTED ? 1 : s.rec.param[0];
    // Without a current volume inside the track's range there is nothing to count from, so the
    // command is dropped before any arithmetic.
    if (!inRange(s.an.volume_state, 0, top)) {
        s.drop(ERR_RELATIVE_VOLUME_NO_VOLUME);
        return;
    }
    const bool up = s.row.handling == Handling::VOLUME_UP;
    // At volume 30, "v+5" gives 35: over 31 and dropped on most tracks, but accepted on track P,
    // where the top is 63. The wrapping helpers keep a huge step from overflowing a signed
    // integer, which would be undefined behaviour.
    const int32_t v = up ? wrapAdd(s.an.volume_state, step) : wrapSub(s.an.volume_state, step);
    if (up ? v > top : v < 0) {
        s.drop(s.row.error);
        return;
    }
    // The record gets the result and not the step, and the state follows it, so "v10 v+2 v+2"
    // stores 10, 12 and 14.
    s.rec.param[0] = v;
    s.an.volume_state = v;
}

// Reads the rest of the command of the scan's row, whose letters the scanner
// has passed.
void readLegacyCommand(CommandScan& s) {
    // For a note letter this is its semitone, 0 for "c" to 11 for "b"; for other rows it is the
    // command code.
    const int32_t code = s.row.num;
    switch (s.row.handling) {
    case Handling::NOTE_LETTER:
        return readLegacyNoteCommand(s.an, s.diag, s.rec, code, s.scan, s.at, s.enable);
    case Handling::NOTE_FREQUENCY:
        return readLegacyFrequencyCommand(s.an, s.diag, s.rec, code, s.scan, s.at, s.enable);
    case Handling::NOTE_NUMBER:
        // No code is passed, since the number itself, clamped to the note range, becomes the
        // record's code.
        return readLegacyNoteNumberCommand(s.an, s.diag, s.rec, s.scan, s.at, s.enable);
    case Handling::LENGTH_ONLY:
        return readLegacyLengthCommand(s.an, s.rec, code, s.scan, s.at, s.enable);
    case Handling::DEFAULT_LENGTH:
        return readLegacyDefaultLength(s.an, s.rec, code, s.scan, s.at, s.enable);
    case Handling::TEMPO:
        return legacyTempo(s);
    case Handling::VOLUME:
        return legacyVolume(s);
    case Handling::VOLUME_UP:
    case Handling::VOLUME_DOWN:
        return legacyRelativeVolume(s);
    case Handling::ENVELOPE:
        // The bound is passed beside the row because the row's own high does not hold for track P.
        return readEnvelope(s, s.row, rangeTop(s, P_ENVELOPE_MAX));
    case Handling::HARD_ENVELOPE:
        return readHardEnvelope(s, s.row);
    default:
        // Handlings without a case above end up here, so a new one that needs legacy treatment
        // must get its own case. The octave argument makes "o1" internal octave 0.
        return readPlainCommand(s, s.row, LEGACY_OCTAVE_WRITTEN_LOWEST);
    }
}

// Built at compile time from the table above, so adding or moving a row needs no second edit here.
constexpr RowIndex LEGACY_INDEX = indexRows(LEGACY_COMMANDS);

} // namespace

// Ties the rows, their index and the reader together for the shared walk. The index must come from
// these same rows, and the track count must agree with the fourteen bits of ALL. Between commands
// the walk passes blanks with the same skipBlanks that the legacy note lengths use.
const CommandTable LEGACY_COMMAND_TABLE = {
    .rows = LEGACY_COMMANDS,
    .track_count = LEGACY_TRACK_COUNT,
    .skip = &Scanner::skipBlanks,
    .index = &LEGACY_INDEX,
    .readCommand = readLegacyCommand,
    .enterTable = nullptr,
};

} // namespace velmoc
