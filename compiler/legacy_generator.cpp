#include "compiler/legacy_generator.h"

#include <algorithm>

#include "compiler/legacy_analyzer.h"
#include "compiler/legacy_command.h"
#include "compiler/legacy_emitter.h"
#include "compiler/legacy_expansion.h"
#include "compiler/legacy_timing.h"
#include "source/legacy_classifier.h"

namespace velmoc::legacy {

namespace {

constexpr int DIRECT_VOLUME_MARK = 0x80;
constexpr int P_ENVELOPE_MARK = 0xc0;
constexpr int DETUNE_UP_MARK = 0x80;
// "@" selects one of four duty values, written as 0x83, 0x87, 0x8b, 0x8f.
constexpr int DUTY_BASE = 0x83;
constexpr int DUTY_STEP = 4;
constexpr int SETTING_OFF = 255; // the value that turns "@vr" off
// The driver plays the codes -3 to -1 as the notes 13 to 15.
constexpr int LOW_NOTE_OFFSET = 16;
constexpr int FREQUENCY_MASK = 0x7ff;

// Emission state of one track.
struct Emission {
    Emission(Writer& out, int trk, TrackRun& run) : em(out, run.diag), trk(trk), run(run) {}
    Emitter em;
    int trk;
    TrackRun& run;
    int env = -1;     // 0xfd operand in force
    int rel_env = -1; // 0xfd operand for release parts
    int now_env = -1; // last 0xfd operand in the byte-code
    int gate = GATE_FULL;
    int loop_flag = 0;     // the loop point has been written
    int repeat_count = 0;  // driver repeats open
    int repeat_count0 = 0; // driver repeats closed so far; numbers their labels
};

void putPair(Emitter& em, int opcode, int operand) {
    putAsm(em, opcode);
    putAsm(em, operand);
}

const char* label(const Emission& e) {
    return e.run.prefix.c_str();
}

int envelopeOperand(int trk, int32_t number) {
    return trk == TRACK_P ? P_ENVELOPE_MARK + (number & 0x3f) : (number & 0x7f);
}

int volumeOperand(int trk, int32_t volume) {
    return DIRECT_VOLUME_MARK + (volume & (trk == TRACK_P ? 0x3f : 0x1f));
}

void setVolume(Emission& e, int operand) {
    putPair(e.em, OP_VOLUME, operand);
    e.env = operand;
    e.now_env = operand;
}

int detuneOperand(int32_t value) {
    return value >= 0 ? DETUNE_UP_MARK + (value & 0x7f) : (wrapNeg(value) & 0x7f);
}

int lfoOperand(int32_t value) {
    return (value & 0xff) == OP_OPERAND_OFF ? OP_OPERAND_OFF : (value & 0x7f);
}

void putPan(Emission& e, int value) {
    e.run.carry.panvol = value;
    putPair(e.em, OP_PAN, value);
}

// The release part of a note; a negative length writes nothing.
void writeRelease(Emission& e, int release) {
    if (release <= 0) {
        return;
    }
    int opcode = OP_REST;
    if (e.rel_env != -1 && e.rel_env != e.now_env) {
        putPair(e.em, OP_VOLUME, e.rel_env);
        e.now_env = e.rel_env;
        opcode = OP_WAIT;
    }
    putAsm(e.em, opcode);
    putLengthAndWait(e.em, opcode, release);
}

// Only a cut gate can have left a release envelope in force; restoring
// "none" writes nothing.
void restoreVolume(Emission& e) {
    if (e.gate == GATE_FULL || e.gate == 0 || e.now_env == e.env) {
        return;
    }
    if (e.env != -1) {
        putPair(e.em, OP_VOLUME, e.env);
    }
    e.now_env = e.env;
}

const CMD* writeNote(Emission& e, const CMD* ptr) {
    const CMD& note = *ptr;
    int duration = 0;
    const CMD* last = ptr;
    const CMD* next = getDeltaTime(ptr, duration, true, e.loop_flag != 0, last);
    const int gate = calcGateTime(duration, e.gate);
    if (duration == 0) {
        e.run.diag.dispWarning(WARN_FRAME_LENGTH_ZERO, last->filename, last->line);
        return next;
    }
    restoreVolume(e);
    if (note.cmd == CODE_NOTE_FREQUENCY) {
        const int value = note.param[0] & FREQUENCY_MASK;
        putAsm(e.em, OP_FREQUENCY);
        putAsm(e.em, value & 0xff);
        putAsm(e.em, (value >> 8) & 7);
    } else {
        putAsm(e.em, note.cmd < 0 ? note.cmd + LOW_NOTE_OFFSET : note.cmd);
    }
    putLengthAndWait(e.em, OP_WAIT, gate);
    writeRelease(e, wrapSub(duration, gate));
    return next;
}

// "w" and "r": an opcode and the length; nothing when no time passes.
const CMD* writeTimed(Emission& e, const CMD* ptr, int opcode) {
    int duration = 0;
    const CMD* last = ptr;
    const CMD* next = getDeltaTime(ptr, duration, false, e.loop_flag != 0, last);
    if (duration == 0) {
        e.run.diag.dispWarning(WARN_FRAME_LENGTH_ZERO, next->filename, next->line);
    } else if (duration > 0) {
        putAsm(e.em, opcode);
        putLengthAndWait(e.em, opcode, duration);
    }
    return next;
}

void writeLoopPoint(Emission& e, const CMD& c) {
    if (e.loop_flag != 0) {
        e.run.diag.dispError(ERR_LOOP_POINT_TWICE, c.filename, c.line);
        return;
    }
    e.em.out.format("\n%s_%02d_lp:\n", label(e), e.trk);
    e.loop_flag = 1;
    e.em.x = 0;
}

// The driver's repeat addresses would point into the other bank.
void writeBankJump(Emission& e, const CMD& c) {
    if (e.repeat_count > 0) {
        e.run.diag.dispError(ERR_BANK_JUMP_IN_REPEAT, c.filename, c.line);
        return;
    }
    putBankJump(e.em, e.run.prefix, e.run.cur_bank);
}

void writeRepeatStart(Emission& e, const CMD& c) {
    if (e.repeat_count > 0) {
        e.run.diag.dispError(ERR_DRIVER_REPEAT_NESTED, c.filename, c.line);
        return;
    }
    e.em.out.format("\n%s_%02d_lp_%04d:\n", label(e), e.trk, e.repeat_count0);
    ++e.repeat_count;
    e.em.x = 0;
}

void writeRepeatEnd(Emission& e, const CMD& c) {
    --e.repeat_count;
    if (e.repeat_count < 0) {
        e.run.diag.dispError(ERR_LOOP_DEPTH_NOT_ZERO, c.filename, c.line);
        return;
    }
    putPair(e.em, OP_REPEAT_END, c.param[0] & 0x7f);
    e.em.out.format("\n\tdw\t%s_%02d_lp_%04d\n", label(e), e.trk, e.repeat_count0);
    e.em.out.format("%s_%02d_lp_exit_%04d:\n", label(e), e.trk, e.repeat_count0);
    ++e.repeat_count0;
    e.em.x = 0;
}

void writeRepeatEscape(Emission& e, const CMD& c) {
    if (e.repeat_count < 1) {
        e.run.diag.dispError(ERR_LOOP_DEPTH_NOT_ZERO, c.filename, c.line);
        return;
    }
    putAsm(e.em, OP_REPEAT_ESCAPE);
    e.em.out.format("\n\tdw\t%s_%02d_lp_exit_%04d\n", label(e), e.trk, e.repeat_count0);
    e.em.x = 0;
}

// Commands that only set something or write their bytes; anything else is
// skipped without a message.
void writeSetting(Emission& e, const CMD& c) {
    const int32_t a = c.param[0];
    const int32_t b = c.param[1];
    const int panvol = e.run.carry.panvol;
    switch (c.cmd) {
    case CODE_ENVELOPE:
        setVolume(e, envelopeOperand(e.trk, a));
        break;
    case CODE_REL_ENVELOPE:
        e.rel_env = a == SETTING_OFF ? -1 : envelopeOperand(e.trk, a);
        break;
    case CODE_VOLUME:
        setVolume(e, volumeOperand(e.trk, a));
        break;
    case CODE_HARD_ENVELOPE:
        setVolume(e, (a & 1) * 64 + (b & 0x3f));
        break;
    case CODE_TONE:
        putPair(e.em, OP_TONE, DUTY_BASE + (a & 3) * DUTY_STEP);
        break;
    case CODE_TONE_SEQUENCE:
        putPair(e.em, OP_TONE, a & 0x7f);
        break;
    case CODE_SWEEP:
        putPair(e.em, OP_SWEEP, (a & 0x0f) * 16 + (b & 0x0f));
        break;
    case CODE_QUANTIZE:
        e.gate = a;
        break;
    case CODE_QUANTIZE_FRAMES:
        e.gate = wrapNeg(a);
        break;
    case CODE_DETUNE:
        putPair(e.em, OP_DETUNE, detuneOperand(a));
        break;
    case CODE_LFO:
        putPair(e.em, OP_LFO, lfoOperand(a));
        break;
    case CODE_LFO_OFF:
        putPair(e.em, OP_LFO, OP_OPERAND_OFF);
        break;
    case CODE_PITCH_ENVELOPE:
        putPair(e.em, OP_PITCH_ENVELOPE, a & 0xff);
        break;
    case CODE_PITCH_ENVELOPE_OFF:
        putPair(e.em, OP_PITCH_ENVELOPE, OP_OPERAND_OFF);
        break;
    case CODE_NOTE_ENVELOPE:
        putPair(e.em, OP_NOTE_ENVELOPE, a & 0xff);
        break;
    case CODE_NOTE_ENVELOPE_OFF:
        putPair(e.em, OP_NOTE_ENVELOPE, OP_OPERAND_OFF);
        break;
    case CODE_POKE:
        putAsm(e.em, OP_POKE);
        putAsm(e.em, a & 0xff);
        putAsm(e.em, (a >> 8) & 0xff);
        putAsm(e.em, b & 0xff);
        break;
    case CODE_RAW_DATA:
        putAsm(e.em, a & 0xff);
        putAsm(e.em, b & 0xff);
        break;
    case CODE_MODE:
        putPair(e.em, OP_MODE, a);
        break;
    case CODE_PAN:
        putPan(e, a);
        break;
    case CODE_PAN_LEFT:
        putPan(e, ((a & 0x0f) << 4) | (panvol & 0x0f));
        break;
    case CODE_PAN_RIGHT:
        putPan(e, (panvol & 0xf0) | (a & 0x0f));
        break;
    case CODE_PAN_CENTER:
        putPan(e, ((a & 0x0f) << 4) | (a & 0x0f));
        break;
    case CODE_DRIVER_W:
        putPair(e.em, OP_DRIVER_W, a);
        break;
    case CODE_DRIVER_M:
        putPair(e.em, OP_DRIVER_M, a);
        break;
    case CODE_FM_LFO_FS:
        putPair(e.em, OP_FM_LFO_FS, a & 0xff);
        break;
    case CODE_FM_LFO_OFF:
        putPair(e.em, OP_FM_LFO_FS, OP_OPERAND_OFF);
        break;
    case CODE_FM_LFO_FF:
        putPair(e.em, OP_FM_LFO_FF, a & 0xff);
        break;
    default:
        break;
    }
}

// Writes the current record; returns the record to compile next.
const CMD* writeCommand(Emission& e, const CMD* ptr) {
    const CMD& c = *ptr;
    if (isNote(c.cmd) || c.cmd == CODE_NOTE_FREQUENCY) {
        return writeNote(e, ptr);
    }
    switch (c.cmd) {
    case CODE_WAIT:
        return writeTimed(e, ptr, OP_WAIT);
    case CMD_REST:
        return writeTimed(e, ptr, OP_REST);
    case CODE_LOOP_POINT:
        writeLoopPoint(e, c);
        break;
    case CODE_NEW_BANK:
        writeBankJump(e, c);
        break;
    case CODE_DRIVER_REPEAT_START:
        writeRepeatStart(e, c);
        break;
    case CODE_DRIVER_REPEAT_END:
        writeRepeatEnd(e, c);
        break;
    case CODE_DRIVER_REPEAT_ESCAPE:
        writeRepeatEscape(e, c);
        break;
    default:
        writeSetting(e, c);
        break;
    }
    return ptr + 1;
}

// A track without loop point ends in a rest that the driver repeats.
void writeTrackEnd(Emission& e, const CMD& end) {
    LEN* count = e.run.stats.track_count[e.trk];
    count[0] = {end.cnt, end.frm};
    if (e.loop_flag == 0) {
        count[1] = {0, 0};
        e.em.out.format("\n%s_%02d_lp:\n", label(e), e.trk);
        e.em.x = 0;
        putAsm(e.em, OP_REST);
        putAsm(e.em, OP_LENGTH_MAX);
        putAsm(e.em, OP_END);
    } else {
        count[1] = {end.lcnt, end.lfrm};
        putAsm(e.em, OP_END);
    }
    e.em.out.put('\n');
}

void ensureEndRecord(CmdList& list, const char* filename) {
    const bool ended =
        std::any_of(list.begin(), list.end(), [](const CMD& c) { return c.cmd == CMD_END; });
    if (!ended) {
        CMD end;
        end.filename = filename;
        end.cmd = CMD_END;
        list.push_back(end);
    }
}

bool isTrack(int trk) {
    return trk >= 0 && trk < TRACK_COUNT;
}

} // namespace

void writeTrackData(Writer& out, int trk, CmdList& cmdtop, TrackRun& run) {
    if (!isTrack(trk)) {
        return;
    }
    ensureEndRecord(cmdtop, "");
    Emission e(out, trk, run);
    e.em.out.format("\n%s_%02d:\n", label(e), trk);
    const CMD* ptr = cmdtop.data();
    while (ptr->cmd != CMD_END) {
        e.em.file = ptr->filename != nullptr ? ptr->filename : "";
        e.em.line = ptr->line;
        ptr = writeCommand(e, ptr);
    }
    writeTrackEnd(e, *ptr);
}

void developeData(Writer& out, int trk, CmdList& cmdtop, LINE* lptr, TrackRun& run) {
    if (!isTrack(trk)) {
        return;
    }
    Analysis an;
    an.octave = run.carry.octave;
    CmdList work;
    legacy::analyzeData(trk, work, lptr, an, run.song, run.diag);
    run.carry.octave = an.octave;
    // The end record names the file of the track's last command.
    const char* score = lptr != nullptr && lptr[0].filename != nullptr ? lptr[0].filename : "";
    CMD end;
    end.filename = work.empty() ? score : work.back().filename;
    end.cmd = CMD_END;
    work.push_back(end);
    cmdtop.clear();
    translateData(cmdtop, work, score, run.diag, EXPANSION);
    CmdList().swap(work);
    ensureEndRecord(cmdtop, score);
    legacy::calcTrackTiming(cmdtop);
    writeTrackData(out, trk, cmdtop, run);
}

} // namespace velmoc::legacy
