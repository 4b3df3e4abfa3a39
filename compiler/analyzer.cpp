#include "compiler/analyzer.h"

#include <cstdint>
#include <cstring>

namespace velmoc {

namespace {

constexpr uint32_t ALL_TRACKS = 0xffffffff;
constexpr int TRACK_BITS = 32;
constexpr int TRACK_P = 15; // the disk sound channel, with its hardware envelope
constexpr uint32_t ONLY_P = 1u << TRACK_P;
constexpr uint32_t ONLY_B = 0x00000002;
constexpr uint32_t ONLY_DEF = 0x00000038;

// The written octave of internal octave 0.
constexpr int32_t OCTAVE_WRITTEN_LOWEST = 2;
constexpr int32_t VOLUME_MAX = 31;
// 255 selects the off form of the commands that take it.
constexpr int32_t VALUE_OFF = 255;
constexpr int32_t REPEAT_COUNT_DEFAULT = 2;
constexpr int32_t DRIVER_REPEAT_COUNT_MAX = 127; // the driver holds seven bits of it

} // namespace

// Matching takes the first row whose text starts the score text, so a command
// must come after the longer ones that share its beginning.
const MML mml[] = {
    {"c", 0, ALL_TRACKS},
    {"d", 2, ALL_TRACKS},
    {"e", 4, ALL_TRACKS},
    {"f", 5, ALL_TRACKS},
    {"g", 7, ALL_TRACKS},
    {"a", 9, ALL_TRACKS},
    {"b", 11, ALL_TRACKS},
    {"@n", CMD_NOTE_FREQUENCY, ALL_TRACKS},
    {"n", CMD_NOTE_NUMBER, ALL_TRACKS},
    {"w", CMD_WAIT, ALL_TRACKS},
    {"@t", CMD_TEMPO_FRAMES, ALL_TRACKS},
    {"t", CMD_TEMPO, ALL_TRACKS},
    {"o", CMD_OCTAVE, ALL_TRACKS},
    {">", CMD_OCTAVE_UP, ALL_TRACKS},
    {"<", CMD_OCTAVE_DOWN, ALL_TRACKS},
    {"l", CMD_LENGTH, ALL_TRACKS},
    {"v+", CMD_VOLUME_UP, ALL_TRACKS},
    {"v-", CMD_VOLUME_DOWN, ALL_TRACKS},
    {"v", CMD_VOLUME, ALL_TRACKS},
    {"NB", CMD_NEW_BANK, ALL_TRACKS},
    {"EPOF", CMD_PITCH_ENVELOPE_OFF, ALL_TRACKS},
    {"EP", CMD_PITCH_ENVELOPE, ALL_TRACKS},
    {"ENOF", CMD_NOTE_ENVELOPE_OFF, ALL_TRACKS},
    {"EN", CMD_NOTE_ENVELOPE, ALL_TRACKS},
    {"MPOF", CMD_LFO_OFF, ALL_TRACKS},
    {"MP", CMD_LFO, ALL_TRACKS},
    {"EH", CMD_HARD_ENVELOPE, ONLY_P},
    {"MHOF", CMD_HARD_EFFECT_OFF, ONLY_P},
    {"MH", CMD_HARD_EFFECT, ONLY_P},
    {"D", CMD_DETUNE, ALL_TRACKS},
    {"K", CMD_TRANSPOSE, ALL_TRACKS},
    {"@q", CMD_QUANTIZE_FRAMES, ALL_TRACKS},
    {"@vr", CMD_REL_ENVELOPE, ALL_TRACKS},
    {"@v", CMD_ENVELOPE, ALL_TRACKS},
    {"@@r", CMD_REL_TONE, ALL_TRACKS},
    {"@@", CMD_TONE_SEQUENCE, ALL_TRACKS},
    {"@", CMD_TONE, ALL_TRACKS},
    {"s", CMD_SWEEP, ALL_TRACKS},
    {"&", CMD_SLUR, ALL_TRACKS},
    {"y", CMD_POKE, ALL_TRACKS},
    {"x", CMD_RAW_DATA, ALL_TRACKS},
    {"|:", CMD_DRIVER_REPEAT_START, ALL_TRACKS},
    {":|", CMD_DRIVER_REPEAT_END, ALL_TRACKS},
    {"\\", CMD_DRIVER_REPEAT_ESCAPE, ALL_TRACKS},
    {"FSOF", CMD_FM_LFO_OFF, ONLY_B},
    {"FS", CMD_FM_LFO_FS, ONLY_B},
    {"FF", CMD_FM_LFO_FF, ONLY_B},
    {"N", CMD_MODE, ONLY_DEF},
    {"PL", CMD_PAN_LEFT, ALL_TRACKS},
    {"PR", CMD_PAN_RIGHT, ALL_TRACKS},
    {"PC", CMD_PAN_CENTER, ALL_TRACKS},
    {"P", CMD_PAN, ALL_TRACKS},
    {"W", CMD_DRIVER_W, ALL_TRACKS},
    {"M", CMD_DRIVER_M, ALL_TRACKS},
    {"SDQR", CMD_SELF_DELAY_CLEAR, ALL_TRACKS},
    {"SDOF", CMD_SELF_DELAY_OFF, ALL_TRACKS},
    {"SD", CMD_SELF_DELAY, ALL_TRACKS},
    {"k", CMD_RELEASE, ALL_TRACKS},
    {"L", CMD_LOOP_POINT, ALL_TRACKS},
    {"[", CMD_REPEAT_START, ALL_TRACKS},
    {"]", CMD_REPEAT_END, ALL_TRACKS},
    {"|", CMD_REPEAT_ESCAPE, ALL_TRACKS},
    {"{", CMD_TUPLET_START, ALL_TRACKS},
    {"}", CMD_TUPLET_END, ALL_TRACKS},
    {"q", CMD_QUANTIZE, ALL_TRACKS},
    {"r", CMD_REST, ALL_TRACKS},
    {"^", CMD_TIE, ALL_TRACKS},
    {"!", CMD_DATA_END_MARK, ALL_TRACKS},
    {"", CMD_END, ALL_TRACKS},
};

namespace {

using Scan = CommandScan<Analysis>;

bool inRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}
bool offOrInRange(int32_t v, int32_t lo, int32_t hi) {
    return v == VALUE_OFF || inRange(v, lo, hi);
}

// Reads the one value of a command and refuses it with `no` unless `ok`.
template <typename Check> char* oneValue(Scan& s, int com_no, char* ptr, int no, Check ok) {
    ptr = setCommandBuf(1, s.rec, com_no, ptr, s.line.line, s.enable);
    if (s.enable != 0 && !ok(s.rec.param[0])) {
        s.drop(no);
    }
    return ptr;
}

char* tempo(Scan& s, char* ptr) {
    ptr = setCommandBuf(1, s.rec, CMD_TEMPO, ptr, s.line.line, s.enable);
    if (s.enable == 0) {
        return ptr;
    }
    const int32_t t = s.rec.param[0];
    if (t > 0) {
        s.an.tbase = 75.0 / t;
    } else {
        s.error(ERR_TEMPO_VALUE);
        s.rec.cmd = CMD_IGNORE;
    }
    return ptr;
}

char* tempoFrames(Scan& s, char* ptr) {
    ptr = setCommandBuf(2, s.rec, CMD_TEMPO_FRAMES, ptr, s.line.line, s.enable);
    if (s.enable == 0) {
        return ptr;
    }
    const int32_t a = s.rec.param[0];
    const int32_t b = s.rec.param[1];
    if (a > 0 && b > 0) {
        s.an.tbase = static_cast<double>(static_cast<int64_t>(a) * b) / WHOLE_NOTE;
    } else {
        s.error(ERR_TEMPO_VALUE);
        s.rec.cmd = CMD_IGNORE;
    }
    return ptr;
}

// "v+" and "v-" become absolute volumes here, in text order.
char* relativeVolume(Scan& s, char* ptr, bool up) {
    ptr = setCommandBuf(1, s.rec, CMD_VOLUME, ptr, s.line.line, s.enable);
    if (s.enable == 0) {
        return ptr;
    }
    const int32_t step = s.rec.param[0] == PARAM_OMITTED ? 1 : s.rec.param[0];
    if (!inRange(s.an.volume_flag, 0, VOLUME_MAX)) {
        s.drop(ERR_RELATIVE_VOLUME_NO_VOLUME);
        return ptr;
    }
    const int32_t volume = up ? wrapAdd(s.an.volume_flag, step) : wrapSub(s.an.volume_flag, step);
    if (up && !inRange(volume, 0, VOLUME_MAX)) {
        s.drop(ERR_RELATIVE_VOLUME_OVER);
    } else if (!up && volume < 0) {
        s.drop(ERR_RELATIVE_VOLUME_UNDER);
    } else {
        s.rec.param[0] = volume;
        s.an.volume_flag = volume;
    }
    return ptr;
}

char* volume(Scan& s, char* ptr) {
    ptr = oneValue(s, CMD_VOLUME, ptr, ERR_VOLUME_VALUE,
                   [](int32_t v) { return inRange(v, 0, VOLUME_MAX); });
    if (s.enable != 0 && s.rec.line != 0) {
        s.an.volume_flag = s.rec.param[0];
    }
    return ptr;
}

// "@v" and "@vr": an envelope number hands the volume to the envelope, 255
// leaves a volume of 0. The disk sound channel has fewer envelopes.
char* envelope(Scan& s, int com_no, char* ptr) {
    ptr = setCommandBuf(1, s.rec, com_no, ptr, s.line.line, s.enable);
    if (s.enable == 0) {
        return ptr;
    }
    const int32_t v = s.rec.param[0];
    if (v == VALUE_OFF) {
        s.an.volume_flag = 0;
    } else if (inRange(v, 0, s.trk == TRACK_P ? 63 : 127)) {
        s.an.volume_flag = VOLUME_ENVELOPE;
    } else {
        s.drop(ERR_ENVELOPE_NUMBER);
    }
    return ptr;
}

char* hardEnvelope(Scan& s, char* ptr) {
    ptr = setCommandBuf(2, s.rec, CMD_HARD_ENVELOPE, ptr, s.line.line, s.enable);
    if (s.enable == 0) {
        return ptr;
    }
    if (inRange(s.rec.param[0], 0, 1) || inRange(s.rec.param[1], 0, 63)) {
        s.an.volume_flag = VOLUME_ENVELOPE;
    } else {
        s.drop(ERR_ENVELOPE_VALUE);
    }
    return ptr;
}

// The transpose takes even a refused value; 255 passes unchecked.
char* transposeBy(Scan& s, char* ptr) {
    ptr = setCommandBuf(1, s.rec, CMD_TRANSPOSE, ptr, s.line.line, s.enable);
    if (s.enable == 0) {
        return ptr;
    }
    const int32_t k = s.rec.param[0];
    if (k != VALUE_OFF && !inRange(k, -127, 126)) {
        s.drop(ERR_TRANSPOSE_VALUE);
    }
    s.an.transpose = k;
    return ptr;
}

char* sweep(Scan& s, char* ptr) {
    ptr = setCommandBuf(2, s.rec, CMD_SWEEP, ptr, s.line.line, s.enable);
    if (s.enable != 0 && !(inRange(s.rec.param[0], 0, 15) && inRange(s.rec.param[1], 0, 15))) {
        s.drop(ERR_SWEEP_VALUE);
    }
    return ptr;
}

// A repeat count below 2 is reported and replaced, so the repeat still closes;
// so is a driver repeat count that the driver cannot hold, which the
// statistics would otherwise count in full.
char* repeatEnd(Scan& s, int com_no, char* ptr) {
    ptr = setCommandBuf(1, s.rec, com_no, ptr, s.line.line, s.enable);
    const int32_t count = s.rec.param[0];
    const bool past_driver = com_no == CMD_DRIVER_REPEAT_END && count > DRIVER_REPEAT_COUNT_MAX;
    if (s.enable != 0 && (count <= 1 || past_driver)) {
        s.error(ERR_REPEAT_COUNT);
        s.rec.param[0] = REPEAT_COUNT_DEFAULT;
    }
    return ptr;
}

char* quantize(Scan& s, char* ptr) {
    ptr = setCommandBuf(2, s.rec, CMD_QUANTIZE, ptr, s.line.line, s.enable);
    if (s.enable == 0) {
        return ptr;
    }
    if (s.rec.param[1] == PARAM_OMITTED) {
        s.rec.param[1] = 0;
    }
    const int32_t r = s.rec.param[0];
    const int32_t a = s.rec.param[1];
    if (r < 0 || r > 8 || (r == 0 && a <= 0) || (r == 8 && a > 0)) {
        s.drop(ERR_QUANTIZE_VALUE);
    }
    return ptr;
}

char* plain(Scan& s, int n, int com_no, char* ptr) {
    return setCommandBuf(n, s.rec, com_no, ptr, s.line.line, s.enable);
}

// Handles the command of `row` whose text ends at `ptr`; returns the
// position after everything it read.
char* handleCommand(Scan& s, const MML& row, char* ptr) {
    const int line = s.line.line;
    switch (row.num) {
    case 0:
    case 2:
    case 4:
    case 5:
    case 7:
    case 9:
    case 11:
        return setCommandBufN(s.an, s.diag, s.rec, row.num, ptr, line, s.enable);
    case CMD_NOTE_FREQUENCY:
        return setCommandBufN1(s.an, s.diag, s.rec, row.num, ptr, line, s.enable);
    case CMD_NOTE_NUMBER:
        return setCommandBufN0(s.an, s.diag, s.rec, ptr, line, s.enable);
    case CMD_WAIT:
    case CMD_TUPLET_END:
    case CMD_REST:
    case CMD_TIE:
        return setCommandBufR(s.an, s.diag, s.rec, row.num, ptr, line, s.enable);
    case CMD_RELEASE:
        return setCommandBufK(s.an, s.diag, s.rec, row.num, ptr, line, s.enable);
    case CMD_LENGTH:
        return setCommandBufL(s.an, s.diag, s.rec, row.num, ptr, line, s.enable);
    case CMD_TEMPO_FRAMES:
        return tempoFrames(s, ptr);
    case CMD_TEMPO:
        return tempo(s, ptr);
    case CMD_OCTAVE:
        return readOctave(ptr, s.an.octave, OCTAVE_WRITTEN_LOWEST);
    case CMD_OCTAVE_UP:
        stepOctave(s.an.octave, s.song, s.enable, 1);
        return ptr;
    case CMD_OCTAVE_DOWN:
        stepOctave(s.an.octave, s.song, s.enable, -1);
        return ptr;
    case CMD_VOLUME_UP:
        return relativeVolume(s, ptr, true);
    case CMD_VOLUME_DOWN:
        return relativeVolume(s, ptr, false);
    case CMD_VOLUME:
        return volume(s, ptr);
    case CMD_NEW_BANK:
    case CMD_QUANTIZE_FRAMES:
        return plain(s, 1, row.num, ptr);
    case CMD_PITCH_ENVELOPE:
        return oneValue(s, row.num, ptr, ERR_PITCH_ENVELOPE_NUMBER,
                        [](int32_t v) { return offOrInRange(v, 0, 127); });
    case CMD_NOTE_ENVELOPE:
        return oneValue(s, row.num, ptr, ERR_NOTE_ENVELOPE_NUMBER,
                        [](int32_t v) { return offOrInRange(v, 0, 127); });
    case CMD_LFO:
        return oneValue(s, row.num, ptr, ERR_LFO_NUMBER,
                        [](int32_t v) { return offOrInRange(v, 0, 63); });
    case CMD_HARD_ENVELOPE:
        return hardEnvelope(s, ptr);
    case CMD_HARD_EFFECT:
        return oneValue(s, row.num, ptr, ERR_HARDWARE_EFFECT_NUMBER,
                        [](int32_t v) { return offOrInRange(v, 0, 15); });
    case CMD_DETUNE:
        return oneValue(s, row.num, ptr, ERR_DETUNE_VALUE,
                        [](int32_t v) { return offOrInRange(v, -127, 126); });
    case CMD_TRANSPOSE:
        return transposeBy(s, ptr);
    case CMD_REL_ENVELOPE:
    case CMD_ENVELOPE:
        return envelope(s, row.num, ptr);
    case CMD_REL_TONE:
        return oneValue(s, row.num, ptr, ERR_TONE_NUMBER,
                        [](int32_t v) { return offOrInRange(v, 0, 127); });
    case CMD_TONE_SEQUENCE:
        return oneValue(s, row.num, ptr, ERR_TONE_NUMBER,
                        [](int32_t v) { return inRange(v, 0, 127); });
    case CMD_TONE:
        return oneValue(s, row.num, ptr, ERR_TONE_NUMBER,
                        [](int32_t v) { return inRange(v, 0, 15); });
    case CMD_SWEEP:
        return sweep(s, ptr);
    case CMD_POKE:
    case CMD_RAW_DATA:
        return plain(s, 2, row.num, ptr);
    case CMD_DRIVER_REPEAT_END:
    case CMD_REPEAT_END:
        return repeatEnd(s, row.num, ptr);
    case CMD_FM_LFO_FS:
    case CMD_FM_LFO_FF:
        return oneValue(s, row.num, ptr, ERR_FM_LFO_WRONG,
                        [](int32_t v) { return inRange(v, 0, 255); });
    case CMD_MODE:
        return oneValue(s, row.num, ptr, ERR_TONE_NUMBER,
                        [](int32_t v) { return inRange(v, 0, 1); });
    case CMD_PAN_LEFT:
    case CMD_PAN_RIGHT:
    case CMD_PAN_CENTER:
        return oneValue(s, row.num, ptr, ERR_VOLUME_VALUE,
                        [](int32_t v) { return inRange(v, 0, 15); });
    case CMD_PAN:
        return oneValue(s, row.num, ptr, ERR_VOLUME_VALUE,
                        [](int32_t v) { return inRange(v, 0, 255); });
    case CMD_DRIVER_W:
    case CMD_DRIVER_M:
        return oneValue(s, row.num, ptr, ERR_TONE_NUMBER, [](int32_t v) { return v >= 0; });
    case CMD_SELF_DELAY:
        return oneValue(s, row.num, ptr, ERR_SELF_DELAY_VALUE,
                        [](int32_t v) { return offOrInRange(v, 0, 8); });
    case CMD_QUANTIZE:
        return quantize(s, ptr);
    case CMD_DATA_END_MARK:
        return plain(s, 0, CMD_END, ptr);
    default:
        // Commands without parameters.
        return plain(s, 0, row.num, ptr);
    }
}

constexpr CommandTable<MML> TABLE = {mml, &MML::cmd, &MML::enable, TRACK_BITS, skipSpace};

} // namespace

char* readOctave(char* ptr, int32_t& octave, int32_t lowest) {
    int cnt = 0;
    const int32_t value = Asc2Int(ptr, &cnt);
    if (cnt != 0) {
        octave = wrapSub(value, lowest);
        ptr += cnt;
    }
    return ptr;
}

void stepOctave(int32_t& octave, const Song& song, int enable, int32_t step) {
    if (enable != 0) {
        octave = wrapAdd(octave, song.octave_flag != 0 ? wrapNeg(step) : step);
    }
}

// Every score table starts without transpose.
bool analyzeData(int trk, CmdList& list, LINE* lptr, Analysis& an, const Song& song,
                 Diagnostics& diag) {
    auto read = [&](const MML& row, CMD& rec, const LINE& l, int enable, char* ptr) {
        Scan s{rec, l, trk, enable, an, song, diag};
        return handleCommand(s, row, ptr);
    };
    return walkTrackLines(
        trk, list, lptr, TABLE, [&an] { an.transpose = 0; }, read, diag);
}

} // namespace velmoc
