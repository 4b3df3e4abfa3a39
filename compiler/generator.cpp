/*
 * Turns a track's timed records into assembler text: driver bytes, labels and addresses.
 * writeTrack walks the list to its end record; writeCommand picks a writer for each record and
 * gets back the record to go on with, since timed commands also take the ties after them. The
 * track's Emission mirrors what the driver holds, so a release can change volume or tone and the
 * next note put them back. endAnalysedTrack has to run before expandAnalysedTrack, which fills the
 * list that writeTrack takes. The pan/volume byte and the current bank live in the TrackRun,
 * outside the Emission.
 */
#include "compiler/generator.h"

#include <climits>

#include <algorithm>
#include <array>

#include "compiler/analyzer.h"
#include "compiler/expansion.h"

namespace velmoc {

namespace {

constexpr int FDS_TRACK = 15;          // track P: envelopes carry the 0xc0 mark
constexpr int DIRECT_TONE_MARK = 0x80; // "@": a hardware tone, not a sequence
constexpr int DIRECT_VOLUME_MARK = 0x80;
constexpr int FDS_ENVELOPE_MARK = 0xc0;
constexpr int DETUNE_UP_MARK = 0x80;
constexpr int SETTING_OFF = 255; // the value that turns "@vr", "@@r" and "SD" off

// velmoc's codes of the settings both drivers write alike.
constexpr SettingCode SETTING_CODES[] = {
    {CMD_SWEEP, Setting::SWEEP},
    {CMD_DETUNE, Setting::DETUNE},
    {CMD_LFO, Setting::LFO},
    {CMD_LFO_OFF, Setting::LFO_OFF},
    {CMD_PITCH_ENVELOPE, Setting::PITCH_ENVELOPE},
    {CMD_PITCH_ENVELOPE_OFF, Setting::PITCH_ENVELOPE_OFF},
    {CMD_NOTE_ENVELOPE, Setting::NOTE_ENVELOPE},
    {CMD_NOTE_ENVELOPE_OFF, Setting::NOTE_ENVELOPE_OFF},
    {CMD_HARD_EFFECT, Setting::HARD_EFFECT},
    {CMD_HARD_EFFECT_OFF, Setting::HARD_EFFECT_OFF},
    {CMD_POKE, Setting::POKE},
    {CMD_RAW_DATA, Setting::RAW_DATA},
    {CMD_MODE, Setting::MODE},
    {CMD_PAN, Setting::PAN},
    {CMD_PAN_LEFT, Setting::PAN_LEFT},
    {CMD_PAN_RIGHT, Setting::PAN_RIGHT},
    {CMD_PAN_CENTER, Setting::PAN_CENTER},
    {CMD_DRIVER_W, Setting::DRIVER_W},
    {CMD_DRIVER_M, Setting::DRIVER_M},
    {CMD_FM_LFO_FS, Setting::FM_LFO_FS},
    {CMD_FM_LFO_OFF, Setting::FM_LFO_OFF},
    {CMD_FM_LFO_FF, Setting::FM_LFO_FF},
};

// Emission state of one track.
struct Emission {
    // `labels` keeps a reference to `em`, so `em` has to stay declared before it, and an Emission
    // must not be copied: the copy's labels would write through the first one's emitter. The
    // prefix is a bare pointer into run.label_head, which must not change while the Emission
    // lives.
    Emission(Writer& out, int trk, TrackRun& run)
        : em(out, run.diag, trk), labels(em, run.diag, run.label_head.c_str(), trk), trk(trk),
          run(run) {}
    Emitter em;
    TrackLabels labels;
    int trk;
    TrackRun& run;
    PlayState ps;
    std::array<bool, BANK_COUNT> jumped{}; // banks reached with "NB"
};

void putPair(Emitter& em, int opcode, int operand) {
    putAsm(em, opcode);
    putAsm(em, operand);
}

// The top bit gives the direction and the low seven bits the amount: 5 becomes 0x85, -5 becomes
// 0x05, and 0 becomes 0x80.
int detuneOperand(int32_t value) {
    if (value >= 0) {
        return DETUNE_UP_MARK + (value & 0x7f);
    }
    return wrapNeg(value) & 0x7f;
}

// The off value is compared before the mask, which would otherwise clear its top bit and turn
// "off" into an ordinary number.
int lfoOperand(int32_t value) {
    return (value & 0xff) == OP_OPERAND_OFF ? OP_OPERAND_OFF : (value & 0x7f);
}

// Each pan write goes through here so that `panvol` matches the last byte written; a later left or
// right setting takes its other half from it.
void putPan(Emitter& em, int& panvol, int value) {
    panvol = value;
    putPair(em, OP_PAN, value);
}

// The settings of one opcode and an operand byte.
void putOpcodeSetting(Emitter& em, Setting setting, int32_t a) {
    switch (setting) {
    case Setting::DETUNE:
        putPair(em, OP_DETUNE, detuneOperand(a));
        break;
    case Setting::LFO:
        putPair(em, OP_LFO, lfoOperand(a));
        break;
    case Setting::LFO_OFF:
        putPair(em, OP_LFO, OP_OPERAND_OFF);
        break;
    case Setting::PITCH_ENVELOPE:
        putPair(em, OP_PITCH_ENVELOPE, a & 0xff);
        break;
    case Setting::PITCH_ENVELOPE_OFF:
        putPair(em, OP_PITCH_ENVELOPE, OP_OPERAND_OFF);
        break;
    case Setting::NOTE_ENVELOPE:
        putPair(em, OP_NOTE_ENVELOPE, a & 0xff);
        break;
    case Setting::NOTE_ENVELOPE_OFF:
        putPair(em, OP_NOTE_ENVELOPE, OP_OPERAND_OFF);
        break;
    case Setting::HARD_EFFECT:
        putPair(em, OP_HARD_EFFECT, a & 0xff);
        break;
    case Setting::HARD_EFFECT_OFF:
        putPair(em, OP_HARD_EFFECT, OP_OPERAND_OFF);
        break;
    case Setting::MODE:
        putPair(em, OP_MODE, a);
        break;
    case Setting::DRIVER_W:
        putPair(em, OP_DRIVER_W, a);
        break;
    case Setting::DRIVER_M:
        putPair(em, OP_DRIVER_M, a);
        break;
    case Setting::FM_LFO_FS:
        putPair(em, OP_FM_LFO_FS, a & 0xff);
        break;
    case Setting::FM_LFO_OFF:
        putPair(em, OP_FM_LFO_FS, OP_OPERAND_OFF);
        break;
    case Setting::FM_LFO_FF:
        putPair(em, OP_FM_LFO_FF, a & 0xff);
        break;
    default:
        // Settings with two values or a pan byte are handled by putSetting before it hands over
        // the rest; one that reached this point would write nothing.
        break;
    }
}

// The settings that write two values or the pan/volume byte.
void putSetting(Emitter& em, int& panvol, Setting setting, int32_t a, int32_t b) {
    switch (setting) {
    case Setting::SWEEP:
        // Two four-bit values share the byte, the first on top: 3 and 10 give 0x3a.
        putPair(em, OP_SWEEP, (a & 0x0f) * 16 + (b & 0x0f));
        break;
    case Setting::POKE:
        putAsm(em, OP_POKE);
        // The first value goes out as 16 bits, low byte first: 0x4015 is written as 0x15, 0x40,
        // and the second value follows as one byte.
        putAsm(em, a & 0xff);
        putAsm(em, (a >> 8) & 0xff);
        putAsm(em, b & 0xff);
        break;
    case Setting::RAW_DATA:
        // The first value takes the place of the opcode, so both bytes reach the driver as the
        // score gave them, cut to eight bits.
        putPair(em, a & 0xff, b & 0xff);
        break;
    case Setting::PAN:
        putPan(em, panvol, a);
        break;
    case Setting::PAN_LEFT:
        // Replaces the high half and keeps the low one: with `panvol` at 0x35, a value of 10
        // writes 0xa5. PAN_RIGHT does the reverse and would write 0x3a.
        putPan(em, panvol, ((a & 0x0f) << 4) | (panvol & 0x0f));
        break;
    case Setting::PAN_RIGHT:
        putPan(em, panvol, (panvol & 0xf0) | (a & 0x0f));
        break;
    case Setting::PAN_CENTER:
        putPan(em, panvol, ((a & 0x0f) << 4) | (a & 0x0f));
        break;
    default:
        putOpcodeSetting(em, setting, a);
        break;
    }
}

// On track P the number keeps six bits under the mark, so 5 becomes 0xc5; on other tracks it keeps
// seven bits and stays 5. Release envelopes pass through here too, so both kinds can be compared
// as plain operands.
int envelopeOperand(int trk, int32_t number) {
    if (trk == FDS_TRACK) {
        return FDS_ENVELOPE_MARK + (number & 0x3f);
    }
    return number & 0x7f;
}

// Writes without comparing, then sets both the value in force and the last written one, so that
// restorePlayState finds nothing to do until a release changes the volume.
void setVolume(Emission& e, int operand) {
    putPair(e.em, OP_VOLUME, operand);
    e.ps.env = operand;
    e.ps.last_written_env = operand;
}

void setTone(Emission& e, int operand) {
    putPair(e.em, OP_TONE, operand);
    e.ps.tone = operand;
    e.ps.last_written_tone = operand;
}

// A release envelope or tone leaves the driver on the release values, so
// the next note restores its own. Restoring "none" writes nothing.
void restorePlayState(Emission& e) {
    PlayState& ps = e.ps;
    if (ps.last_written_env != ps.env) {
        if (ps.env != -1) {
            putPair(e.em, OP_VOLUME, ps.env);
        }
        // Done even when nothing was written: with `env` at -1 this forgets the release value, so
        // the next release part writes its envelope again.
        ps.last_written_env = ps.env;
    }
    if (ps.last_written_tone != ps.tone) {
        if (ps.tone != -1) {
            putPair(e.em, OP_TONE, ps.tone);
        }
        ps.last_written_tone = ps.tone;
    }
}

void rememberNote(PlayState& ps, int code) {
    // The ranges overlap and move up by one, so the copy has to run from the back; the oldest note
    // drops off the end.
    std::copy_backward(ps.last_note, ps.last_note + LAST_NOTE_COUNT - 1,
                       ps.last_note + LAST_NOTE_COUNT);
    ps.last_note[0] = code;
}

// Splits the length, ties included, into a gate part with the key on and a release part with the
// rest: 24 frames with a gate of 18 leave 6 for the release. Returns the record after the ties.
const CommandRecord* writeNote(Emission& e, const CommandRecord* ptr) {
    const CommandRecord& note = *ptr;
    int duration = 0;
    const CommandRecord* next = durationWithTies(ptr, duration, 1);
    const int gate = gateFrames(duration, e.ps.gate_q);
    const int release = wrapSub(duration, gate);
    if (duration == 0) {
        // Leaves before anything is written, so a note without frames neither restores volume and
        // tone nor enters the note history.
        e.run.diag.reportWarning(WARN_FRAME_LENGTH_ZERO, note.filename, note.line);
        return next;
    }
    restorePlayState(e);
    if (note.cmd == CMD_NOTE_FREQUENCY) {
        putNoteFrequency(e.em, note.param[0]);
    } else {
        putAsm(e.em, note.cmd);
        // Has to come before the release part, for which index 0 means the note just played. Notes
        // given by frequency have no note code to replay and are not remembered.
        rememberNote(e.ps, note.cmd);
    }
    putLengthAndWait(e.em, OP_WAIT, gate, note);
    // Set before writeReleasePart, which would otherwise take the key as released and write a
    // plain rest. With no release part it stays 1, so a following "k" can still release the note.
    e.ps.key_pressed = 1;
    if (release != 0) {
        writeReleasePart(e.em, release, note, e.ps);
        e.ps.key_pressed = 0;
    }
    return next;
}

// "w" and "r": an opcode and the length, dropped when no frame passes.
const CommandRecord* writeTimed(Emission& e, const CommandRecord* ptr, int opcode) {
    int duration = 0;
    const CommandRecord* next = durationWithTies(ptr, duration, 0);
    if (duration == 0) {
        e.run.diag.reportWarning(WARN_FRAME_LENGTH_ZERO, ptr->filename, ptr->line);
        return next;
    }
    putAsm(e.em, opcode);
    putLengthAndWait(e.em, opcode, duration, *ptr);
    // A rest lets the key go, while a wait leaves the note sounding and open to a later release.
    if (opcode == OP_REST) {
        e.ps.key_pressed = 0;
    }
    return next;
}

const CommandRecord* writeRelease(Emission& e, const CommandRecord* ptr) {
    int duration = 0;
    const CommandRecord* next = durationWithTies(ptr, duration, 0);
    // A zero length is left to writeReleasePart: with the key down it still writes the release
    // volume and tone, and with the key up it warns.
    writeReleasePart(e.em, duration, *ptr, e.ps);
    e.ps.key_pressed = 0;
    return next;
}

void writeBankJump(Emission& e, const CommandRecord& c) {
    Banks& banks = e.run.banks;
    Diagnostics& diag = e.run.diag;
    // Without a number the jump goes to the bank after the current one.
    const int target = c.param[0] == PARAM_OMITTED ? wrapAdd(banks.curr_bank, 1) : c.param[0];
    // The repeat's addresses would point into the bank it started in.
    if (e.labels.repeat_count > 0) {
        // Each refusal leaves the bank and the byte-code as they were, so the track goes on in the
        // same bank. The usable-bank test has to precede the lookup in `jumped`, which the target
        // indexes.
        diag.reportError(ERR_BANK_JUMP_IN_REPEAT, c.filename, c.line);
    } else if (!isUsableBank(banks, target)) {
        diag.reportError(ERR_BANK_OUT_OF_RANGE, c.filename, c.line);
    } else if ((target == 2 || target == 3) && banks.samples_switch_banks) {
        diag.reportError(ERR_DPCM_BANK_CONFLICT, c.filename, c.line);
    } else if (e.jumped[target]) {
        diag.reportError(ERR_BANK_JUMP_TWICE, c.filename, c.line);
    } else {
        e.jumped[target] = true;
        banks.curr_bank = target;
        putBankJump(e.em, banks, e.trk, target);
    }
}

// After the repeat the driver comes from the escape of the last pass.
void writeRepeatEnd(Emission& e, const CommandRecord& c) {
    // The argument is a TrackLabels, so this calls the overload that writes the bytes, not itself;
    // it returns true just for a repeat that held an escape.
    if (writeRepeatEnd(e.labels, c)) {
        std::copy(e.ps.last_note_keep, e.ps.last_note_keep + LAST_NOTE_COUNT, e.ps.last_note);
    }
}

void writeRepeatEscape(Emission& e, const CommandRecord& c) {
    if (writeRepeatEscape(e.labels, c)) {
        std::copy(e.ps.last_note, e.ps.last_note + LAST_NOTE_COUNT, e.ps.last_note_keep);
    }
}

void clearNoteHistory(PlayState& ps) {
    std::fill(ps.last_note, ps.last_note + LAST_NOTE_COUNT, -1);
    // The kept copy is cleared as well, or the end of a repeat whose escape came earlier would
    // bring the old notes back.
    std::fill(ps.last_note_keep, ps.last_note_keep + LAST_NOTE_COUNT, -1);
}

// Commands that only set something; false for codes that are not such.
bool writeSetting(Emission& e, const CommandRecord& c) {
    const int32_t a = c.param[0];
    const int32_t b = c.param[1];
    PlayState& ps = e.ps;
    switch (c.cmd) {
    case CMD_TEMPO:
    case CMD_OCTAVE:
    case CMD_OCTAVE_UP:
    case CMD_OCTAVE_DOWN:
    case CMD_LENGTH:
    case CMD_TEMPO_FRAMES:
    case CMD_TRANSPOSE:
    case CMD_IGNORE:
        // These write no bytes but have to be listed: in the default branch they would match no
        // setting and be reported as undefined commands.
        break;
    case CMD_ENVELOPE:
        setVolume(e, envelopeOperand(e.trk, a));
        break;
    case CMD_REL_ENVELOPE:
        // Nothing is written yet; writeReleasePart sends the value when a note is released. -1
        // makes releases leave the volume alone.
        ps.rel_env = a == SETTING_OFF ? -1 : envelopeOperand(e.trk, a);
        break;
    case CMD_VOLUME:
        // The mark sets a direct volume apart from an envelope number: 15 becomes 0x8f, whereas
        // envelope 15 outside track P is 0x0f.
        setVolume(e, DIRECT_VOLUME_MARK + (a & 0x1f));
        break;
    case CMD_HARD_ENVELOPE:
        // The lowest bit of the first value lands in bit 6 and the second fills the six bits
        // below: 1 and 5 give 0x45.
        setVolume(e, (a & 1) * 64 + (b & 0x3f));
        break;
    case CMD_TONE:
        setTone(e, wrapAdd(a, DIRECT_TONE_MARK));
        break;
    case CMD_TONE_SEQUENCE:
        // The mask keeps the top bit clear, which tells a sequence from a direct tone: sequence 2
        // is 0x02, "@2" is 0x82.
        setTone(e, a & 0x7f);
        break;
    case CMD_REL_TONE:
        ps.rel_tone = a == SETTING_OFF ? -1 : (a & 0x7f);
        break;
    case CMD_QUANTIZE:
        ps.gate_q = {a, b == PARAM_OMITTED ? 0 : b};
        break;
    case CMD_QUANTIZE_FRAMES:
        // A gate of the full length less a number of frames: 3 is stored as an offset of -3 at the
        // full rate.
        ps.gate_q = {GATE_RATE_FULL, wrapNeg(a)};
        break;
    case CMD_SELF_DELAY_OFF:
        ps.self_delay = -1;
        break;
    case CMD_SELF_DELAY:
        // The value is not limited here; writeReleasePart ignores an index beyond the note
        // history.
        ps.self_delay = a == SETTING_OFF ? -1 : a;
        break;
    case CMD_SELF_DELAY_CLEAR:
        clearNoteHistory(ps);
        break;
    default:
        return writeCommonSetting(e.em, e.run.carry.panvol, std::begin(SETTING_CODES),
                                  std::end(SETTING_CODES), c);
    }
    return true;
}

// Writes the current record; returns the record to compile next.
const CommandRecord* writeCommand(Emission& e, const CommandRecord* ptr) {
    const CommandRecord& c = *ptr;
    if (isNote(c.cmd) || c.cmd == CMD_NOTE_FREQUENCY) {
        return writeNote(e, ptr);
    }
    switch (c.cmd) {
    case CMD_WAIT:
        return writeTimed(e, ptr, OP_WAIT);
    case CMD_REST:
        return writeTimed(e, ptr, OP_REST);
    case CMD_RELEASE:
        return writeRelease(e, ptr);
    case CMD_LOOP_POINT:
        writeLoopPoint(e.labels, c);
        break;
    case CMD_NEW_BANK:
        writeBankJump(e, c);
        break;
    case CMD_DRIVER_REPEAT_START:
        writeRepeatStart(e.labels, c);
        break;
    case CMD_DRIVER_REPEAT_END:
        writeRepeatEnd(e, c);
        break;
    case CMD_DRIVER_REPEAT_ESCAPE:
        writeRepeatEscape(e, c);
        break;
    default:
        if (!writeSetting(e, c)) {
            // An unknown command is reported and skipped, so the rest of the track is still
            // compiled and its errors show in the same run.
            e.run.diag.reportError(ERR_COMMAND_NOT_DEFINED, c.filename, c.line);
        }
        break;
    }
    return ptr + 1;
}

// Writes the track's label and, on the first four tracks, a starting value. The tone goes out
// through putPair and not setTone, so the play state still says "none" and no later note restores
// it.
void writeTrackStart(Emission& e) {
    e.em.text().format("\n%s_%02d:\t;Trk %c\n", e.labels.prefix, e.trk,
                       VELMOC_TRACKS.letter(e.trk));
    if (e.trk == 0 || e.trk == 1) {
        putPair(e.em, OP_SWEEP, 0x08);
    } else if (e.trk == 2 || e.trk == 3) {
        putPair(e.em, OP_TONE, 0x8f);
    }
}

bool isTrack(int trk) {
    return trk >= 0 && trk < TRACK_COUNT;
}

// A repeat left open after an escape: the escape's exit label, written at
// the repeat's end, would never be defined.
void checkOpenEscape(const TrackLabels& t) {
    if (t.repeat_count > 0 && t.in_escaped_pass) {
        t.diag.reportError(ERR_LOOP_DEPTH_NOT_ZERO, t.escape_file, t.escape_line);
    }
}

} // namespace

// Formats the track number once, since each label of the track starts with the same text: prefix
// "X" and track 3 give "X_03".
TrackLabels::TrackLabels(Emitter& em, Diagnostics& diag, const char* prefix, int trk)
    : em(em), diag(diag), prefix(prefix), trk(trk), head(prefix) {
    std::string digits;
    Writer number(digits);
    number.putDecimal(trk, 2);
    head.append("_").append(digits);
}

// "<prefix>_TT<part>", and "NNNN" after it when `number` is given: the
// labels of "%s_%02d_lp" and "%s_%02d_lp_%04d".
constexpr int NO_NUMBER = INT_MIN;
void putTrackLabel(TrackLabels& t, std::string_view part, int number = NO_NUMBER) {
    Writer& out = t.em.text();
    out.put(t.head);
    out.put(part);
    if (number != NO_NUMBER) {
        out.putDecimal(number, 4);
    }
}

void writeLoopPoint(TrackLabels& t, const CommandRecord& c) {
    if (t.loop_written) {
        t.diag.reportError(ERR_LOOP_POINT_TWICE, c.filename, c.line);
        return;
    }
    t.em.text().put('\n');
    putTrackLabel(t, "_lp");
    t.em.text().put(":\n");
    t.loop_written = true;
    // The label was put as plain text and ended its line, so the emitter's position is set back to
    // 0, as after the other labels and address lines below.
    t.em.putAsm_pos = 0;
}

void writeRepeatStart(TrackLabels& t, const CommandRecord& c) {
    if (t.repeat_count > 0) {
        t.diag.reportError(ERR_DRIVER_REPEAT_NESTED, c.filename, c.line);
        return;
    }
    t.em.text().put('\n');
    // Start, escape and end all name the repeat by the count of repeats closed so far, which
    // changes just at the end: the first gets _lp_0000 and _lp_exit_0000, the second _lp_0001 and
    // _lp_exit_0001.
    putTrackLabel(t, "_lp_", t.repeat_count0);
    t.em.text().put(":\n");
    ++t.repeat_count;
    t.em.putAsm_pos = 0;
}

bool writeRepeatEnd(TrackLabels& t, const CommandRecord& c) {
    --t.repeat_count;
    if (t.repeat_count < 0) {
        t.diag.reportError(ERR_LOOP_DEPTH_NOT_ZERO, c.filename, c.line);
        return false;
    }
    putPair(t.em, OP_REPEAT_END, c.param[0] & 0x7f);
    t.em.text().put("\n\tdw\t");
    putTrackLabel(t, "_lp_", t.repeat_count0);
    t.em.text().put('\n');
    // Written for each closed repeat, escaped or not. It has to follow the jump back and come
    // before the counter moves on, since the escapes already name it by this number.
    putTrackLabel(t, "_lp_exit_", t.repeat_count0);
    t.em.text().put(":\n");
    ++t.repeat_count0;
    t.em.putAsm_pos = 0;
    const bool escaped = t.in_escaped_pass;
    t.in_escaped_pass = false;
    return escaped;
}

bool writeRepeatEscape(TrackLabels& t, const CommandRecord& c) {
    if (t.repeat_count < 1) {
        t.diag.reportError(ERR_LOOP_DEPTH_NOT_ZERO, c.filename, c.line);
        return false;
    }
    putAsm(t.em, OP_REPEAT_ESCAPE);
    t.em.text().put("\n\tdw\t");
    // A forward reference: the label is defined when writeRepeatEnd closes this repeat, which is
    // why checkOpenEscape looks for repeats that never close.
    putTrackLabel(t, "_lp_exit_", t.repeat_count0);
    t.em.text().put('\n');
    t.em.putAsm_pos = 0;
    if (!t.in_escaped_pass) {
        t.escape_file = c.filename;
        t.escape_line = c.line;
    }
    t.in_escaped_pass = true;
    return true;
}

// The first pair of totals covers the whole track, the second the part from the loop point, or
// zeros without one. A track without loop point gets the loop label here, in front of a rest of
// the greatest length, so that the driver has something to go back to.
void writeTrackEnd(TrackLabels& t, Statistics& stats, const CommandRecord& end,
                   const TrackTotals& totals) {
    checkOpenEscape(t);
    TrackLength* count = stats.track_count[t.trk];
    count[0] = {totals.count, end.frm};
    if (!t.loop_written) {
        count[1] = {0, 0};
        t.em.text().put('\n');
        putTrackLabel(t, "_lp");
        t.em.text().put(":\n");
        t.em.putAsm_pos = 0;
        putAsm(t.em, OP_REST);
        putAsm(t.em, OP_LENGTH_MAX);
        putAsm(t.em, OP_END);
    } else {
        count[1] = {totals.loop_count, end.lfrm};
        putAsm(t.em, OP_END);
    }
    t.em.text().put('\n');
}

// The table maps a program's own command codes to the shared settings, so putSetting need not know
// whose code it was. False lets the caller report the command.
bool writeCommonSetting(Emitter& em, int& panvol, const SettingCode* codes, const SettingCode* end,
                        const CommandRecord& c) {
    const SettingCode* found =
        std::find_if(codes, end, [&c](const SettingCode& row) { return row.code == c.cmd; });
    if (found == end) {
        return false;
    }
    putSetting(em, panvol, found->setting, c.param[0], c.param[1]);
    return true;
}

// Sends the low byte first, then the three bits above it: 0x3f8 gives 0xf8, 0x03.
void putNoteFrequency(Emitter& em, int32_t value) {
    const int bits = value & 0x7ff;
    putAsm(em, OP_FREQUENCY);
    putAsm(em, bits & 0xff);
    putAsm(em, (bits >> 8) & 7);
}

void endAnalysedTrack(AnalysedTrack& work, bool complete, const char* score,
                      const ExpansionRules& rules) {
    work.refused = !complete;
    if (work.refused) {
        // A refused track gets neither end record nor tables, so its `tables` may still belong to
        // an earlier list and must not be used for an expansion.
        return;
    }
    RecordList& records = work.records;
    CommandRecord end;
    end.filename = records.empty() ? score : records.back().filename;
    end.cmd = CMD_END;
    records.push_back(end);
    // The tables describe the list record by record, end record included, so nothing may be added
    // to or taken from it between here and the expansion.
    prepareExpansion(records, rules, work.tables);
}

void expandAnalysedTrack(TimedTrack& timed, AnalysedTrack& work, const char* score,
                         const ExpansionRules& rules, size_t& pass_reports, Diagnostics& diag) {
    RecordList& track_records = timed.records;
    track_records.clear();
    timed.refused =
        !expandPrepared(track_records, work.records, score, diag, rules, work.tables, pass_reports);
    // Emptied after the expansion has read them; clear() keeps the allocated storage.
    work.records.clear();
    ensureEndRecord(track_records, score);
}

void ensureEndRecord(RecordList& list, const char* filename) {
    // From the back: an end record is the last one in every list the
    // expansion makes, so this is rarely a walk over the whole list.
    const bool ended = std::any_of(list.rbegin(), list.rend(),
                                   [](const CommandRecord& c) { return c.cmd == CMD_END; });
    if (!ended) {
        CommandRecord end;
        end.filename = filename;
        end.cmd = CMD_END;
        list.push_back(end);
    }
}

void resetPlayState(PlayState& ps) {
    ps = PlayState{};
}

// With the key up this is a rest. With the key down, a release envelope or tone not yet in force
// is written and the time passes as a wait, so the note sounds on with the new values; if neither
// changes anything, the note is cut by a rest. The caller clears `key_pressed` afterwards, and the
// next note undoes the changes through restorePlayState.
void writeReleasePart(Emitter& em, int left_time, const CommandRecord& cmd, PlayState& ps) {
    if (ps.key_pressed == 0) {
        if (left_time == 0) {
            em.diag.reportWarning(WARN_FRAME_LENGTH_ZERO, cmd.filename, cmd.line);
            return;
        }
        putAsm(em, OP_REST);
        putLengthAndWait(em, OP_WAIT, left_time, cmd);
        return;
    }
    int opcode = OP_REST;
    if (ps.rel_env != -1 && ps.last_written_env != ps.rel_env) {
        putPair(em, OP_VOLUME, ps.rel_env);
        ps.last_written_env = ps.rel_env;
        opcode = OP_WAIT;
    }
    if (ps.rel_tone != -1 && ps.last_written_tone != ps.rel_tone) {
        putPair(em, OP_TONE, ps.rel_tone);
        ps.last_written_tone = ps.rel_tone;
        opcode = OP_WAIT;
    }
    // With self-delay the release part plays an earlier note again.
    if (opcode == OP_WAIT && ps.self_delay >= 0 && ps.self_delay < LAST_NOTE_COUNT &&
        ps.last_note[ps.self_delay] >= 0) {
        // The index counts back from the newest note: after c, then d, a self-delay of 0 replays d
        // and 1 replays c. A slot still at -1 leaves the plain wait.
        opcode = ps.last_note[ps.self_delay];
    }
    // With no time left the volume and tone above still stand in the byte-code, but no opcode or
    // length follows them.
    if (left_time != 0) {
        putAsm(em, opcode);
        putLengthAndWait(em, opcode, left_time, cmd);
    }
}

void writeTrack(Writer& out, int trk, RecordList& track_records, const TrackTotals& totals,
                TrackRun& run) {
    // Keeps a bad number from indexing the statistics, which writeTrackEnd does by track.
    if (!isTrack(trk)) {
        return;
    }
    // Comes before data() is taken: an empty list would have no record to read, the loop below
    // needs an end record to stop at, and appending later could move the storage under `ptr`.
    ensureEndRecord(track_records, "");
    Emission e(out, trk, run);
    resetPlayState(e.ps);
    const CommandRecord* ptr = track_records.data();
    setSourcePosition(e.em, *ptr);
    writeTrackStart(e);
    while (ptr->cmd != CMD_END) {
        setSourcePosition(e.em, *ptr);
        ptr = writeCommand(e, ptr);
    }
    // `ptr` now stands on the end record, whose frame counts become the track's totals.
    writeTrackEnd(e.labels, e.run.stats, *ptr, totals);
}

} // namespace velmoc
