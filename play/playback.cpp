#include "play/playback.h"

#include <algorithm>
#include <cstdio>

#include "definitions/lfo.h"
#include "definitions/sequence.h"
#include "format/bytecode.h"
#include "format/labels.h"
#include "format/track_layout.h"
#include "play/chip_registers.h"

namespace velmoc {

namespace {

constexpr uint32_t ALL_TRACKS = 0xffffffffu;
constexpr int SEQUENCE_NUMBERS = 128;
constexpr int TONE_NUMBERS = 128;
constexpr int SAMPLE_NUMBERS = 64;
constexpr int SEQ_END_BYTE = SEQ_END_MARK & 0xff;
constexpr int NOTE_CODE_MAX = 0x8f;
constexpr int DIRECT_BIT = 0x80;   // a direct volume or tone, not a sequence number
constexpr int FDS_ENVELOPE = 0xc0; // track P's envelope numbers start here
constexpr int VOLUME_MASK = 0x1f;
constexpr int FDS_WAVE_TOP = 63;
constexpr int N106_LENGTH_CODES = 8;
constexpr int N106_CHANNELS_MAX = 8;
constexpr int FDS_EFFECT_ROW = 16;
constexpr int FDS_MOD_ROW = 32;
constexpr int VRC7_PATCH_SIZE = 8;
constexpr int DPCM_ROW_SIZE = 4;
constexpr int DPCM_FIRST_BANK = 2; // the first page of samples lies in banks 2 and 3
constexpr int DPCM_WINDOW = 0xc000;
constexpr int NOTES_PER_OCTAVE = 12;
constexpr int SEMITONE_MASK = 0x0f;
// More events without time passing are a loop in no time. The 6502 driver
// stops a track at the same count: a broken song costs it a few frames once.
constexpr int EVENTS_PER_FRAME_MAX = 4096;

std::string label(const char* base, const char* suffix) {
    return std::string(base) + suffix;
}
std::string numbered(const char* base, const char* middle, int n, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%s%0*d", base, middle, digits, n);
    return buf;
}

// The words of a table of addresses, as many as it holds.
std::vector<int> readWords(const AsmImage& image, const std::string& name, int& bank) {
    std::vector<int> words;
    const AsmSymbol* sym = image.find(name);
    if (sym == nullptr) {
        return words;
    }
    bank = sym->bank;
    const int n = image.extent(name) / 2;
    for (int i = 0; i < n; ++i) {
        words.push_back(image.wordAt(sym->bank, sym->address + 2 * i));
    }
    return words;
}

// The rows of a table of fixed-size rows, as many as it holds.
std::vector<std::vector<uint8_t>> readRows(const AsmImage& image, const std::string& name,
                                           int size) {
    std::vector<std::vector<uint8_t>> rows;
    const AsmSymbol* sym = image.find(name);
    if (sym == nullptr) {
        return rows;
    }
    const int n = image.extent(name) / size;
    for (int r = 0; r < n; ++r) {
        std::vector<uint8_t> row;
        for (int k = 0; k < size; ++k) {
            row.push_back(static_cast<uint8_t>(
                std::max(0, image.byteAt(sym->bank, sym->address + r * size + k))));
        }
        rows.push_back(row);
    }
    return rows;
}

void readSequences(const AsmImage& image, const char* name, std::vector<SongData::Sequence>& out) {
    out.assign(SEQUENCE_NUMBERS, {});
    int bank = 0;
    const std::vector<int> starts = readWords(image, label(name, "_table"), bank);
    const std::vector<int> loops = readWords(image, label(name, "_lp_table"), bank);
    for (size_t i = 0; i < starts.size() && i < loops.size() && i < out.size(); ++i) {
        if (starts[i] > 0 && loops[i] > 0) {
            out[i] = {true, bank, starts[i], loops[i]};
        }
    }
}

// Which song data label stands at this place: the track's number, or -1.
int trackAt(const AsmImage& image, int bank, int address, bool has_bank, const char* suffix) {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        const AsmSymbol* sym = image.find(numbered(SONG_DATA_LABEL, "_", t, 2) + suffix);
        if (sym != nullptr && sym->address == address && (!has_bank || sym->bank == bank)) {
            return t;
        }
    }
    return -1;
}

} // namespace

bool loadSongData(const AsmImage& image, SongData& song, std::vector<std::string>& errors) {
    song = SongData{};
    song.sound_generator = static_cast<int>(image.equ("SOUND_GENERATOR", 0));
    song.dpcm_reststop = image.equ("DPCM_RESTSTOP", 0) != 0;

    int bank = 0;
    const std::vector<int> starts = readWords(image, SOUND_DATA_TABLE, bank);
    const std::vector<int> loops = readWords(image, LOOP_POINT_TABLE, bank);
    if (image.find(SOUND_DATA_TABLE) == nullptr || image.find(LOOP_POINT_TABLE) == nullptr) {
        errors.push_back(std::string("the song tables (") + SOUND_DATA_TABLE + ", " +
                         LOOP_POINT_TABLE + ") are missing");
        return false;
    }
    const AsmSymbol* start_banks = image.find(SOUND_DATA_BANK);
    const AsmSymbol* loop_banks = image.find(LOOP_POINT_BANK);
    for (size_t i = 0; i < starts.size() && i < loops.size(); ++i) {
        const int sb = start_banks != nullptr
                           ? image.byteAt(start_banks->bank, start_banks->address + int(i))
                           : 0;
        const int lb = loop_banks != nullptr
                           ? image.byteAt(loop_banks->bank, loop_banks->address + int(i))
                           : 0;
        const int t = trackAt(image, sb, starts[i], start_banks != nullptr, "");
        if (t < 0) {
            errors.push_back(std::string(SOUND_DATA_TABLE) + " entry " + std::to_string(i) +
                             " names no track");
            continue;
        }
        const AsmSymbol* start = image.find(numbered(SONG_DATA_LABEL, "_", t, 2));
        const AsmSymbol* lp = image.find(numbered(SONG_DATA_LABEL, "_", t, 2) + "_lp");
        if (lp == nullptr || lp->address != loops[i] || (loop_banks != nullptr && lp->bank != lb)) {
            errors.push_back(std::string(LOOP_POINT_TABLE) + " entry " + std::to_string(i) +
                             " is not the loop point of track " + VELMOC_TRACKS.letter(t));
            continue;
        }
        song.tracks.push_back({t, start->bank, start->address, lp->bank, lp->address});
    }

    readSequences(image, TONE_TABLE_NAME, song.sequences[SongData::DUTY]);
    readSequences(image, ENVELOPE_TABLE_NAME, song.sequences[SongData::VOLUME]);
    readSequences(image, PITCH_ENV_TABLE_NAME, song.sequences[SongData::PITCH]);
    readSequences(image, ARPEGGIO_TABLE_NAME, song.sequences[SongData::NOTE]);

    if (const AsmSymbol* lfo = image.find(LFO_TABLE_NAME)) {
        const int rows = image.extent(LFO_TABLE_NAME) / 4;
        for (int r = 0; r < rows; ++r) {
            std::array<int, 4> row{};
            for (int k = 0; k < 4; ++k) {
                row[k] = std::max(0, image.byteAt(lfo->bank, lfo->address + 4 * r + k));
            }
            song.lfo.push_back(row);
        }
    }

    song.fds_wave_bytes.assign(TONE_NUMBERS, {});
    const std::vector<int> fds = readWords(image, label(FDS_TABLE_NAME, "_data_table"), bank);
    for (size_t n = 0; n < fds.size() && n < song.fds_wave_bytes.size(); ++n) {
        for (int k = 0; k < FDS_WAVE_SIZE && fds[n] > 0; ++k) {
            const int v = std::min(std::max(0, image.byteAt(bank, fds[n] + k)), FDS_WAVE_TOP);
            song.fds_wave_bytes[n].push_back(static_cast<uint8_t>(v));
        }
    }
    song.fds_effects = readRows(image, label(FDS_TABLE_NAME, "_effect_select"), FDS_EFFECT_ROW);
    song.fds_mod_tables = readRows(image, label(FDS_TABLE_NAME, "_4088_data"), FDS_MOD_ROW);

    song.namco_waves.assign(TONE_NUMBERS, {});
    const std::vector<int> waves = readWords(image, label(N106_TABLE_NAME, "_wave_table"), bank);
    const AsmSymbol* init = image.find(label(N106_TABLE_NAME, "_wave_init"));
    for (size_t n = 0; n < waves.size() && init != nullptr && n < song.namco_waves.size(); ++n) {
        const int code = image.byteAt(init->bank, init->address + 2 * int(n));
        const int address = image.byteAt(init->bank, init->address + 2 * int(n) + 1);
        if (waves[n] <= 0 || code < 0 || code >= N106_LENGTH_CODES || address < 0) {
            continue;
        }
        SongData::NamcoWave& wave = song.namco_waves[n];
        wave.defined = true;
        wave.samples = 4 * (N106_LENGTH_CODES - code);
        wave.address = address;
        for (int k = 0; k < wave.samples / 2; ++k) {
            const int b = std::max(0, image.byteAt(bank, waves[n] + k));
            wave.bytes.push_back(static_cast<uint8_t>(b));
        }
    }
    if (const AsmSymbol* channels = image.find(label(N106_TABLE_NAME, "_channel"))) {
        const int n = image.byteAt(channels->bank, channels->address);
        song.namco_channels = std::clamp(n, 1, N106_CHANNELS_MAX);
    }

    song.vrc7_patches.assign(TONE_NUMBERS, {});
    song.vrc7_defined.assign(TONE_NUMBERS, false);
    const std::vector<int> fm = readWords(image, label(VRC7_TABLE_NAME, "_data_table"), bank);
    for (size_t n = 0; n < fm.size() && n < song.vrc7_patches.size(); ++n) {
        if (fm[n] <= 0) {
            continue;
        }
        for (int k = 0; k < VRC7_PATCH_SIZE; ++k) {
            song.vrc7_patches[n][k] =
                static_cast<uint8_t>(std::max(0, image.byteAt(bank, fm[n] + k)));
        }
        song.vrc7_defined[n] = true;
    }

    song.samples.assign(SAMPLE_NUMBERS, {});
    if (const AsmSymbol* rows = image.find(DPCM_TABLE_NAME)) {
        const AsmSymbol* pages = image.find(label(DPCM_TABLE_NAME, "_bank"));
        const int n = std::min(SAMPLE_NUMBERS, image.extent(DPCM_TABLE_NAME) / DPCM_ROW_SIZE);
        for (int r = 0; r < n; ++r) {
            int b[DPCM_ROW_SIZE];
            for (int k = 0; k < DPCM_ROW_SIZE; ++k) {
                b[k] = std::max(0, image.byteAt(rows->bank, rows->address + DPCM_ROW_SIZE * r + k));
            }
            if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) {
                continue; // an unused row
            }
            int first_bank = DPCM_FIRST_BANK;
            if (pages != nullptr) {
                first_bank = std::max(0, image.byteAt(pages->bank, pages->address + r)) / 2;
            }
            SongData::Sample& s = song.samples[r];
            s.defined = true;
            s.freq = b[0];
            s.delta = b[1];
            s.address = b[2];
            s.length = b[3];
            if (pages != nullptr) {
                s.bank_4k = std::max(0, image.byteAt(pages->bank, pages->address + r));
            }
            const int length = 16 * b[3] + 1;
            const int start = DPCM_WINDOW + 64 * b[2];
            for (int k = 0; k < length; ++k) {
                const int a = start + k;
                const int v = image.byteAt(first_bank + (a - DPCM_WINDOW) / BANK_SIZE, a);
                s.bytes.push_back(static_cast<uint8_t>(v < 0 ? 0 : v));
            }
        }
    }
    return errors.empty();
}

ChannelKind trackChannel(int index, const SongData& song) {
    const int chips = song.sound_generator;
    if (index <= 1) {
        return ChannelKind::PULSE;
    }
    if (index == 2) {
        return ChannelKind::TRIANGLE;
    }
    if (index == 3) {
        return ChannelKind::NOISE;
    }
    if (index == FIRST_DPCM) {
        return ChannelKind::DPCM;
    }
    if (index >= FIRST_VRC7 && index < FIRST_VRC6) {
        return (chips & CHIP_VRC7) != 0 ? ChannelKind::VRC7 : ChannelKind::NONE;
    }
    if (index >= FIRST_VRC6 && index < FIRST_FDS) {
        return (chips & CHIP_VRC6) == 0  ? ChannelKind::NONE
               : index == FIRST_VRC6 + 2 ? ChannelKind::VRC6_SAW
                                         : ChannelKind::VRC6_PULSE;
    }
    if (index == FDS_TRACK && (chips & CHIP_FDS) != 0) {
        return ChannelKind::FDS;
    }
    if (index >= FIRST_N106 && index < FIRST_FME7) {
        return (chips & CHIP_N106) != 0 ? ChannelKind::N106 : ChannelKind::NONE;
    }
    if (index >= FIRST_FME7 && index < FIRST_MMC5) {
        return (chips & CHIP_FME7) != 0 ? ChannelKind::FME7_SQUARE : ChannelKind::NONE;
    }
    if (index >= FIRST_MMC5 && index < TRACK_COUNT) {
        return (chips & CHIP_MMC5) != 0 ? ChannelKind::MMC5_PULSE : ChannelKind::NONE;
    }
    return ChannelKind::NONE; // track F has no channel
}

TrackPlayer::TrackPlayer(const AsmImage& image, const SongData& song, const SongData::Track& track)
    : image_(image), song_(song), track_(track), bank_(track.bank), pc_(track.address) {}

int TrackPlayer::next() {
    const int b = image_.byteAt(bank_, pc_);
    if (b < 0) {
        stop("runs into bytes that were never written");
        return 0;
    }
    ++pc_;
    return b;
}

int TrackPlayer::word() {
    const int lo = next();
    const int hi = next();
    return lo | (hi << 8);
}

void TrackPlayer::stop(const std::string& why) {
    if (!stopped_) {
        char where[32];
        std::snprintf(where, sizeof where, " (bank %d, $%04x)", bank_, pc_);
        problem_ = std::string("track ") + VELMOC_TRACKS.letter(track_.index) + " stops: it " +
                   why + where;
    }
    stopped_ = true;
    keyed_ = false;
}

void TrackPlayer::restart(Cursor& c, SongData::SequenceKind kind, int number) {
    const std::vector<SongData::Sequence>& seqs = song_.sequences[kind];
    c.active = number >= 0 && number < static_cast<int>(seqs.size()) && seqs[number].defined;
    if (c.active) {
        c.bank = seqs[number].bank;
        c.start = c.pos = seqs[number].start;
        c.loop = seqs[number].loop;
    }
}

// A sequence's value for this frame; the end byte sends it to its loop point,
// and a loop that holds nothing keeps the last value.
int TrackPlayer::advance(Cursor& c) {
    int b = image_.byteAt(c.bank, c.pos);
    if (b == SEQ_END_BYTE || b < 0) {
        c.pos = c.loop;
        b = image_.byteAt(c.bank, c.pos);
        if (b == SEQ_END_BYTE || b < 0) {
            return c.last;
        }
    }
    ++c.pos;
    c.last = b;
    return b;
}

void TrackPlayer::keyOn(int note, int raw) {
    note_ = note;
    raw_ = raw;
    keyed_ = true;
    key_on_ = true;
    since_key_ = 0;
    if (tone_ >= 0 && (tone_ & DIRECT_BIT) == 0) {
        restart(duty_c_, SongData::DUTY, tone_);
    }
    if (envelopeNumber() >= 0) {
        restart(volume_c_, SongData::VOLUME, envelopeNumber());
    }
    restart(pitch_c_, SongData::PITCH, pitch_env_);
    restart(note_c_, SongData::NOTE, note_env_);
}

void TrackPlayer::event() {
    const int op = next();
    if (stopped_) {
        return;
    }
    if (op <= NOTE_CODE_MAX) {
        keyOn(op, -1);
        wait_ = next();
        return;
    }
    switch (op) {
    case OP_WAIT:
        wait_ = next();
        break;
    case OP_REST:
        keyed_ = false;
        sample_stop_ = sample_stop_ || song_.dpcm_reststop;
        wait_ = next();
        break;
    case OP_FREQUENCY: {
        const int lo = next();
        const int hi = next();
        keyOn(0, lo | ((hi & 7) << 8));
        wait_ = next();
        break;
    }
    case OP_VOLUME:
        volume_ = next();
        // A direct volume, or track P's hardware envelope, ends the envelope.
        restart(volume_c_, SongData::VOLUME, envelopeNumber());
        break;
    case OP_TONE:
        tone_ = next();
        if ((tone_ & DIRECT_BIT) == 0) {
            restart(duty_c_, SongData::DUTY, tone_);
        }
        break;
    case OP_PITCH_ENVELOPE:
        pitch_env_ = next();
        pitch_env_ = pitch_env_ == OP_OPERAND_OFF ? -1 : pitch_env_;
        restart(pitch_c_, SongData::PITCH, pitch_env_);
        break;
    case OP_NOTE_ENVELOPE:
        note_env_ = next();
        note_env_ = note_env_ == OP_OPERAND_OFF ? -1 : note_env_;
        restart(note_c_, SongData::NOTE, note_env_);
        break;
    case OP_LFO:
        lfo_ = next();
        lfo_ = lfo_ == OP_OPERAND_OFF ? -1 : lfo_;
        break;
    case OP_DETUNE: {
        const int d = next();
        detune_ = (d & DIRECT_BIT) != 0 ? (d & 0x7f) : -(d & 0x7f);
        break;
    }
    case OP_SWEEP:
        sweep_ = next();
        break;
    case OP_POKE: {
        const int address = word();
        const int value = next();
        if (!stopped_) {
            pokes_.push_back({address, value});
        }
        break;
    }
    case OP_MODE:
        mode_ = next();
        break;
    case OP_HARD_EFFECT:
        effect_ = next();
        effect_ = effect_ == OP_OPERAND_OFF ? -1 : effect_;
        break;
    case OP_DRIVER_M:
        driver_m_ = next();
        break;
    case OP_DRIVER_W:
        driver_w_ = next();
        break;
    case OP_FM_LFO_FF:
    case OP_FM_LFO_FS:
    case OP_PAN:
        next();
        break;
    case OP_BANK_JUMP: {
        const int b = next() / 2;
        const int a = word();
        bank_ = b;
        pc_ = a;
        break;
    }
    case OP_REPEAT_END: {
        const int count = next();
        const int a = word();
        if (!repeating_) {
            repeating_ = true;
            repeat_left_ = count - 1;
        }
        if (repeat_left_ > 0) {
            --repeat_left_;
            pc_ = a;
        } else {
            repeating_ = false;
        }
        break;
    }
    case OP_REPEAT_ESCAPE: {
        const int a = word();
        if (repeating_ && repeat_left_ == 0) {
            repeating_ = false;
            pc_ = a;
        }
        break;
    }
    case OP_END:
        ++ends_;
        bank_ = track_.loop_bank;
        pc_ = track_.loop_address;
        break;
    default: {
        char text[48];
        std::snprintf(text, sizeof text, "meets the byte $%02x, which is no event", op);
        --pc_;
        stop(text);
        break;
    }
    }
}

// The volume envelope in force, or -1 for none. Track P gives its envelopes
// from $c0 on; below $80 it holds the hardware envelope.
int TrackPlayer::envelopeNumber() const {
    if (volume_ < 0) {
        return -1;
    }
    if (track_.index == FDS_TRACK) {
        return volume_ >= FDS_ENVELOPE ? volume_ - FDS_ENVELOPE : -1;
    }
    return (volume_ & DIRECT_BIT) != 0 ? -1 : volume_;
}

// The LFO's offset: after its delay, a triangle that climbs from 0 to the
// depth in `speed` frames, falls to minus the depth and climbs back, in
// whole register steps (depth × position / speed, cut towards 0).
int TrackPlayer::lfoOffset() const {
    if (lfo_ < 0 || lfo_ >= static_cast<int>(song_.lfo.size())) {
        return 0;
    }
    const std::array<int, 4>& row = song_.lfo[lfo_];
    const long t = since_key_ - row[0];
    if (t < 0) {
        return 0;
    }
    const long quarter = std::max(1, row[1]);
    const long p = t % (4 * quarter);
    const long position = p < quarter ? p : p < 3 * quarter ? 2 * quarter - p : p - 4 * quarter;
    return static_cast<int>(row[2] * position / quarter);
}

const ChannelFrame& TrackPlayer::tick() {
    key_on_ = false;
    sample_stop_ = false;
    pokes_.clear();
    int events = 0;
    while (!stopped_ && wait_ == 0) {
        if (++events > EVENTS_PER_FRAME_MAX) {
            stop("loops without time passing");
            break;
        }
        event();
    }
    if (wait_ > 0) {
        --wait_;
    }
    ++frames_;
    ChannelFrame& c = now_;
    c.keyed = keyed_;
    c.key_on = key_on_ && keyed_;
    c.note = note_;
    c.raw = raw_;
    c.mode = mode_;
    c.sweep = sweep_;
    c.effect = effect_;
    c.driver_m = driver_m_;
    c.driver_w = driver_w_;
    c.sample_stop = sample_stop_;
    c.pokes = pokes_;
    c.since_key = since_key_;
    c.hardware_envelope =
        track_.index == FDS_TRACK && volume_ >= 0 && volume_ < DIRECT_BIT ? volume_ : -1;
    if (!keyed_) {
        return c;
    }
    c.volume = -1; // no volume yet, or track P's hardware envelope
    if (envelopeNumber() >= 0) {
        c.volume = volume_c_.active ? advance(volume_c_) : 0; // undefined: silent
    } else if (volume_ >= 0 && (volume_ & DIRECT_BIT) != 0) {
        c.volume = volume_ & VOLUME_MASK;
    }
    c.tone = -1;
    if (tone_ >= 0 && (tone_ & DIRECT_BIT) != 0) {
        c.tone = tone_ & 0x7f;
    } else if (tone_ >= 0 && duty_c_.active) {
        c.tone = advance(duty_c_);
    }
    c.arp = 0;
    if (note_c_.active) {
        const int b = advance(note_c_);
        c.arp = (b & 0x80) != 0 ? -(b & 0x7f) : b;
    }
    int bend = 0;
    if (pitch_c_.active) {
        const int b = advance(pitch_c_);
        bend = (b & 0x80) != 0 ? (b & 0x7f) : -b;
    }
    c.pitch_offset = bend + detune_ + lfoOffset();
    ++since_key_;
    return c;
}

int sampleRow(int code) {
    return (code >> 4) * NOTES_PER_OCTAVE + (code & SEMITONE_MASK);
}

uint32_t playedTracks(const SongData& song, uint32_t asked) {
    uint32_t played = 0;
    for (const SongData::Track& t : song.tracks) {
        if ((asked >> t.index & 1u) != 0) {
            played |= 1u << t.index;
        }
    }
    return played;
}

std::string missingTracks(const SongData& song, uint32_t asked) {
    std::string letters;
    if (asked == ALL_TRACKS) {
        return letters;
    }
    const uint32_t listed = playedTracks(song, ALL_TRACKS);
    for (int t = 0; t < TRACK_COUNT; ++t) {
        if ((asked >> t & 1u) != 0 && (listed >> t & 1u) == 0) {
            letters += VELMOC_TRACKS.letter(t);
        }
    }
    return letters;
}

} // namespace velmoc
