#include "compiler/legacy_generator.h"

#include <algorithm>

#include "compiler/legacy_analyzer.h"
#include "compiler/legacy_command.h"
#include "compiler/legacy_emitter.h"
#include "compiler/legacy_expansion.h"
#include "compiler/legacy_timing.h"
#include "source/classifier.h"

namespace velmoc {

namespace {

constexpr int LEGACY_DIRECT_VOLUME_MARK = 0x80;
constexpr int P_ENVELOPE_MARK = 0xc0;
// "@" selects one of four duty values, written as 0x83, 0x87, 0x8b, 0x8f.
constexpr int DUTY_BASE = 0x83;
constexpr int DUTY_STEP = 4;
constexpr int LEGACY_SETTING_OFF = 255; // the value that turns "@vr" off
// The driver plays the codes -3 to -1 as the notes 13 to 15.
constexpr int LOW_NOTE_OFFSET = 16;

// The legacy codes of the settings both drivers write alike.
constexpr SettingCode LEGACY_SETTING_CODES[] = {
    {CODE_SWEEP, Setting::SWEEP},
    {CODE_DETUNE, Setting::DETUNE},
    {CODE_LFO, Setting::LFO},
    {CODE_LFO_OFF, Setting::LFO_OFF},
    {CODE_PITCH_ENVELOPE, Setting::PITCH_ENVELOPE},
    {CODE_PITCH_ENVELOPE_OFF, Setting::PITCH_ENVELOPE_OFF},
    {CODE_NOTE_ENVELOPE, Setting::NOTE_ENVELOPE},
    {CODE_NOTE_ENVELOPE_OFF, Setting::NOTE_ENVELOPE_OFF},
    {CODE_POKE, Setting::POKE},
    {CODE_RAW_DATA, Setting::RAW_DATA},
    {CODE_MODE, Setting::MODE},
    {CODE_PAN, Setting::PAN},
    {CODE_PAN_LEFT, Setting::PAN_LEFT},
    {CODE_PAN_RIGHT, Setting::PAN_RIGHT},
    {CODE_PAN_CENTER, Setting::PAN_CENTER},
    {CODE_DRIVER_W, Setting::DRIVER_W},
    {CODE_DRIVER_M, Setting::DRIVER_M},
    {CODE_FM_LFO_FS, Setting::FM_LFO_FS},
    {CODE_FM_LFO_OFF, Setting::FM_LFO_OFF},
    {CODE_FM_LFO_FF, Setting::FM_LFO_FF},
};

// LegacyEmission state of one track: the shared emitter without line comments and
// labels named after the song data file.
struct LegacyEmission {
    LegacyEmission(Writer& out, int trk, TrackRun& run)
        : em(out, run.diag, trk, false), labels(em, run.diag, run.label_head.c_str(), trk),
          trk(trk), run(run) {}
    Emitter em;
    TrackLabels labels;
    int trk;
    TrackRun& run;
    int env = -1;     // 0xfd operand in force
    int rel_env = -1; // 0xfd operand for release parts
    int now_env = -1; // last 0xfd operand in the byte-code
    int gate = GATE_FULL;
};

void putLegacyPair(Emitter& em, int opcode, int operand) {
    putAsm(em, opcode);
    putAsm(em, operand);
}

int legacyEnvelopeOperand(int trk, int32_t number) {
    return trk == LEGACY_TRACK_P ? P_ENVELOPE_MARK + (number & 0x3f) : (number & 0x7f);
}

int volumeOperand(int trk, int32_t volume) {
    return LEGACY_DIRECT_VOLUME_MARK + (volume & (trk == LEGACY_TRACK_P ? 0x3f : 0x1f));
}

void setLegacyVolume(LegacyEmission& e, int operand) {
    putLegacyPair(e.em, OP_VOLUME, operand);
    e.env = operand;
    e.now_env = operand;
}

// The release part of a note; a negative length writes nothing.
void writeLegacyRelease(LegacyEmission& e, int release) {
    if (release <= 0) {
        return;
    }
    int opcode = OP_REST;
    if (e.rel_env != -1 && e.rel_env != e.now_env) {
        putLegacyPair(e.em, OP_VOLUME, e.rel_env);
        e.now_env = e.rel_env;
        opcode = OP_WAIT;
    }
    putAsm(e.em, opcode);
    putLengthBytes(e.em, opcode, release);
}

// Only a cut gate can have left a release envelope in force; restoring
// "none" writes nothing.
void restoreVolume(LegacyEmission& e) {
    if (e.gate == GATE_FULL || e.gate == 0 || e.now_env == e.env) {
        return;
    }
    if (e.env != -1) {
        putLegacyPair(e.em, OP_VOLUME, e.env);
    }
    e.now_env = e.env;
}

const CommandRecord* writeLegacyNote(LegacyEmission& e, const CommandRecord* ptr) {
    const CommandRecord& note = *ptr;
    int duration = 0;
    const CommandRecord* last = ptr;
    const CommandRecord* next = legacyDeltaTime(ptr, duration, true, e.labels.loop_written, last);
    const int gate = legacyGateTime(duration, e.gate);
    if (duration == 0) {
        e.run.diag.reportWarning(WARN_FRAME_LENGTH_ZERO, last->filename, last->line);
        return next;
    }
    restoreVolume(e);
    if (note.cmd == CODE_NOTE_FREQUENCY) {
        putNoteFrequency(e.em, note.param[0]);
    } else {
        putAsm(e.em, note.cmd < 0 ? note.cmd + LOW_NOTE_OFFSET : note.cmd);
    }
    putLengthBytes(e.em, OP_WAIT, gate);
    writeLegacyRelease(e, wrapSub(duration, gate));
    return next;
}

// "w" and "r": an opcode and the length; nothing when no time passes.
const CommandRecord* writeLegacyTimed(LegacyEmission& e, const CommandRecord* ptr, int opcode) {
    int duration = 0;
    const CommandRecord* last = ptr;
    const CommandRecord* next = legacyDeltaTime(ptr, duration, false, e.labels.loop_written, last);
    if (duration == 0) {
        e.run.diag.reportWarning(WARN_FRAME_LENGTH_ZERO, next->filename, next->line);
    } else if (duration > 0) {
        putAsm(e.em, opcode);
        putLengthBytes(e.em, opcode, duration);
    }
    return next;
}

// The driver's repeat addresses would point into the other bank.
void writeLegacyBankJump(LegacyEmission& e, const CommandRecord& c) {
    if (e.labels.repeat_count > 0) {
        e.run.diag.reportError(ERR_BANK_JUMP_IN_REPEAT, c.filename, c.line);
        return;
    }
    putDataBankJump(e.em, e.run.label_head, e.run.banks.next_data_bank);
}

// Commands that only set something or write their bytes; anything else is
// skipped without a message.
void writeLegacySetting(LegacyEmission& e, const CommandRecord& c) {
    const int32_t a = c.param[0];
    const int32_t b = c.param[1];
    switch (c.cmd) {
    case CODE_ENVELOPE:
        setLegacyVolume(e, legacyEnvelopeOperand(e.trk, a));
        break;
    case CODE_REL_ENVELOPE:
        e.rel_env = a == LEGACY_SETTING_OFF ? -1 : legacyEnvelopeOperand(e.trk, a);
        break;
    case CODE_VOLUME:
        setLegacyVolume(e, volumeOperand(e.trk, a));
        break;
    case CODE_HARD_ENVELOPE:
        setLegacyVolume(e, (a & 1) * 64 + (b & 0x3f));
        break;
    case CODE_TONE:
        putLegacyPair(e.em, OP_TONE, DUTY_BASE + (a & 3) * DUTY_STEP);
        break;
    case CODE_TONE_SEQUENCE:
        putLegacyPair(e.em, OP_TONE, a & 0x7f);
        break;
    case CODE_QUANTIZE:
        e.gate = a;
        break;
    case CODE_QUANTIZE_FRAMES:
        e.gate = wrapNeg(a);
        break;
    default:
        writeCommonSetting(e.em, e.run.carry.panvol, std::begin(LEGACY_SETTING_CODES),
                           std::end(LEGACY_SETTING_CODES), c);
        break;
    }
}

// Writes the current record; returns the record to compile next.
const CommandRecord* writeLegacyCommand(LegacyEmission& e, const CommandRecord* ptr) {
    const CommandRecord& c = *ptr;
    if (isLegacyNote(c.cmd) || c.cmd == CODE_NOTE_FREQUENCY) {
        return writeLegacyNote(e, ptr);
    }
    switch (c.cmd) {
    case CODE_WAIT:
        return writeLegacyTimed(e, ptr, OP_WAIT);
    case CMD_REST:
        return writeLegacyTimed(e, ptr, OP_REST);
    case CODE_LOOP_POINT:
        writeLoopPoint(e.labels, c);
        break;
    case CODE_NEW_BANK:
        writeLegacyBankJump(e, c);
        break;
    case CODE_DRIVER_REPEAT_START:
        writeRepeatStart(e.labels, c);
        break;
    case CODE_DRIVER_REPEAT_END:
        writeRepeatEnd(e.labels, c);
        break;
    case CODE_DRIVER_REPEAT_ESCAPE:
        writeRepeatEscape(e.labels, c);
        break;
    default:
        writeLegacySetting(e, c);
        break;
    }
    return ptr + 1;
}

bool isLegacyTrack(int trk) {
    return trk >= 0 && trk < LEGACY_TRACK_COUNT;
}

} // namespace

void writeLegacyTrack(Writer& out, int trk, RecordList& track_records, const TrackTotals& totals,
                      TrackRun& run) {
    if (!isLegacyTrack(trk)) {
        return;
    }
    ensureEndRecord(track_records, "");
    LegacyEmission e(out, trk, run);
    e.em.text().format("\n%s_%02d:\n", e.labels.prefix, trk);
    const CommandRecord* ptr = track_records.data();
    while (ptr->cmd != CMD_END) {
        setSourcePosition(e.em, *ptr);
        ptr = writeLegacyCommand(e, ptr);
    }
    writeTrackEnd(e.labels, e.run.stats, *ptr, totals);
}

} // namespace velmoc
