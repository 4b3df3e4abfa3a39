/*
 * Plays the chosen tracks one frame at a time and turns each channel's state into timed register
 * writes for the sound chips. nextFrame() ticks the track players in order, passes on their pokes
 * and hands the state to channel(), which calls the method for that chip. The values last written
 * are remembered per chip: the set methods send only what changed, while put() sends regardless,
 * for registers where the write itself has an effect. Each write takes the next free cycle, so the
 * order of the calls is the order in which the hardware sees them.
 */
#include "play/driver_model.h"

#include <algorithm>

#include "format/track_layout.h"

namespace velmoc {

namespace {

// No byte equals -1, so the first set of a register gets through even when the value is 0.
constexpr int UNWRITTEN = -1;
constexpr int CPU_ADDRESSES = 0x10000;
constexpr int VRC7_REGISTERS = 0x40;
constexpr int FME7_REGISTERS = 0x10;
constexpr int VOLUME_TOP = 15;
constexpr int DEFAULT_DUTY = 2;
constexpr int SAW_FULL = 31;
constexpr int FME7_ENVELOPE_VOLUME = 16; // volumes from here on hand over to the envelope
constexpr int FME7_SHAPE_MASK = 0x0f;
constexpr int NAMCO_DEFAULT_LENGTH = 32;
constexpr int NAMCO_LENGTH_FIELD = 256;
constexpr int NAMCO_FREQ_HIGH_MASK = 0x03;
constexpr int FDS_EFFECT_END = 0xff;
constexpr int FDS_MOD_TABLE_REGISTER = FDS_MOD_TABLE & 0xff;
constexpr int FDS_REGISTER_PAGE = 0x4000;
constexpr int MOD_VALUE_MASK = 0x07;
constexpr int DMC_LEVEL_MASK = 0x7f;
constexpr int BYTE_MASK = 0xff;
constexpr int FIRST_SAMPLE_BANK_4K = 4; // 8 KB banks 2 and 3 in 4 KB banks

// The volume a channel plays: `full` before any volume, at most `top`.
int levelOf(const ChannelFrame& c, int full, int top) {
    // A negative volume means none was given yet, which is not the same as 0, silence.
    return c.volume < 0 ? full : std::min(c.volume, top);
}

// The pitch register's value for this frame: the note's (or "@n"'s) with
// the pitch offset.
int pitchOf(const ChannelFrame& c, const PitchRegister& reg) {
    // The arpeggio is added in semitones before the conversion and so does not touch a raw value;
    // the pitch offset acts on the register value in both cases.
    const int base = c.raw >= 0 ? std::clamp(c.raw, reg.lowest, reg.highest)
                                : pitchValue(reg, noteHz(noteSemitone(c.note) + c.arp));
    return withPitchOffset(reg, base, c.pitch_offset);
}

} // namespace

DriverModel::DriverModel(const AsmImage& image, const SongData& song, uint32_t tracks)
    : song_(song), cpu_(CPU_ADDRESSES, UNWRITTEN), vrc7_(VRC7_REGISTERS, UNWRITTEN),
      fme7_(FME7_REGISTERS, UNWRITTEN), namco_(NAMCO_RAM_SIZE, UNWRITTEN) {
    for (const SongData::Track& t : song.tracks) {
        // Bit n of `tracks` selects track index n: 0x5 plays tracks 0 and 2. The players keep the
        // song's track order, which is also the order of their writes within a frame.
        if ((tracks >> t.index & 1u) != 0) {
            players_.emplace_back(image, song, t);
        }
    }
    for (const SongData::Sample& s : song.samples) {
        // One sample with a bank of its own is enough, whether or not its track is among those
        // played; startUp() then sets the sample windows.
        samples_banked_ = samples_banked_ || (s.defined && s.bank_4k >= 0);
    }
}

std::vector<std::string> DriverModel::problems() const {
    std::vector<std::string> lines;
    for (const TrackPlayer& p : players_) {
        if (!p.problem().empty()) {
            lines.push_back(p.problem());
        }
    }
    return lines;
}

FrameWrites DriverModel::nextFrame() {
    writes_.clear();
    next_cycle_ = FIRST_WRITE_CYCLE;
    // The start-up writes share the first frame with the first notes and must come before them.
    if (frames_ == 0) {
        startUp();
    }
    for (TrackPlayer& p : players_) {
        const ChannelFrame& c = p.tick();
        // Pokes go out ahead of the channel's own writes and are not remembered, so a register
        // whose channel value has not changed keeps what was poked into it.
        for (const Poke& poke : c.pokes) {
            emit(static_cast<uint16_t>(poke.address), poke.value);
        }
        channel(p.index(), c);
    }
    ++frames_;
    return writes_;
}

// A write at the next free cycle; the VRC7's data port holds the next one back.
void DriverModel::emit(uint16_t address, int value) {
    // When a frame has more writes than cycles, the rest all get the last cycle; their order in
    // the list still holds.
    writes_.push_back(
        {std::min(next_cycle_, LAST_WRITE_CYCLE), address, static_cast<uint8_t>(value)});
    next_cycle_ += address == VRC7_DATA ? VRC7_DATA_WAIT : WRITE_CYCLES;
}

void DriverModel::put(uint16_t address, int value) {
    emit(address, value);
    cpu_[address] = value & BYTE_MASK;
}

void DriverModel::set(uint16_t address, int value) {
    if (cpu_[address] != (value & BYTE_MASK)) {
        put(address, value);
    }
}

void DriverModel::setVrc7(int reg, int value) {
    if (vrc7_[reg] != (value & BYTE_MASK)) {
        // The chip's registers sit behind two ports: the first write selects one, the second fills
        // it. Nothing else may be emitted to these ports in between.
        emit(VRC7_SELECT, reg);
        emit(VRC7_DATA, value);
        vrc7_[reg] = value & BYTE_MASK;
    }
}

// `always` is for the envelope shape, where writing even the same value restarts the envelope.
void DriverModel::setFme7(int reg, int value, bool always) {
    if (always || fme7_[reg] != (value & BYTE_MASK)) {
        emit(FME7_SELECT, reg);
        emit(FME7_DATA, value);
        fme7_[reg] = value & BYTE_MASK;
    }
}

void DriverModel::setNamco(int address, int value) {
    if (namco_[address] != (value & BYTE_MASK)) {
        emit(NAMCO_ADDRESS, address);
        emit(NAMCO_DATA, value);
        namco_[address] = value & BYTE_MASK;
    }
}

void DriverModel::startUp() {
    const int chips = song_.sound_generator;
    put(APU_STATUS, APU_CHANNELS_ON);
    put(APU_FRAME_COUNTER, FRAME_COUNTER_NO_IRQ);
    if ((chips & CHIP_VRC6) != 0) {
        put(VRC6_CONTROL, 0);
    }
    if ((chips & CHIP_FDS) != 0) {
        // The sound registers answer only once this is on, so it precedes the other FDS writes.
        put(FDS_IO_ENABLE, FDS_IO_SOUND_ON);
        put(FDS_ENVELOPE_SPEED, FDS_ENVELOPE_SPEED_BIOS);
        put(FDS_MOD_GAIN, FDS_DIRECT_GAIN);
        put(FDS_MOD_FREQ_HIGH, FDS_MOD_HALT);
    }
    if ((chips & CHIP_MMC5) != 0) {
        put(MMC5_STATUS, MMC5_PULSES_ON);
    }
    if ((chips & CHIP_N106) != 0) {
        // The number of channels shares a register with the top channel's volume; this sets the
        // number and leaves the volume at 0.
        setNamco(NAMCO_TOP_CHANNEL + NAMCO_VOLUME, (song_.namco_channels - 1) << NAMCO_COUNT_SHIFT);
    }
    if (samples_banked_) {
        // Samples without a bank of their own are read from song banks 2 and 3, so these are the
        // windows' contents until a banked sample changes them.
        for (int w = 0; w < SAMPLE_BANK_WINDOWS; ++w) {
            put(static_cast<uint16_t>(SAMPLE_BANK_REGISTER + w), FIRST_SAMPLE_BANK_4K + w);
        }
    }
}

void DriverModel::channel(int track, const ChannelFrame& c) {
    switch (trackChannel(track, song_)) {
    case ChannelKind::PULSE:
        pulse(c, track == 0 ? APU_PULSE1 : APU_PULSE2, track);
        break;
    case ChannelKind::MMC5_PULSE:
        pulse(c, track == FIRST_MMC5 ? MMC5_PULSE1 : MMC5_PULSE2, -1);
        break;
    case ChannelKind::TRIANGLE:
        triangle(c);
        break;
    case ChannelKind::NOISE:
        noise(c);
        break;
    case ChannelKind::DPCM:
        sample(c);
        break;
    case ChannelKind::VRC6_PULSE:
        vrc6Pulse(c, track == FIRST_VRC6 ? VRC6_PULSE1 : VRC6_PULSE2);
        break;
    case ChannelKind::VRC6_SAW:
        vrc6Saw(c);
        break;
    case ChannelKind::VRC7:
        vrc7(c, track - FIRST_VRC7);
        break;
    case ChannelKind::N106:
        namco(c, track - FIRST_N106);
        break;
    case ChannelKind::FME7_SQUARE:
        fme7(c, track - FIRST_FME7);
        break;
    case ChannelKind::FDS:
        fds(c);
        break;
    case ChannelKind::NONE:
        break;
    }
}

// The 2A03 and MMC5 pulses; `sweep_unit` is 0 or 1 for the 2A03's (the
// track), -1 for a pulse without one.
void DriverModel::pulse(const ChannelFrame& c, uint16_t base, int sweep_unit) {
    const int duty = c.tone >= 0 ? c.tone & 3 : DEFAULT_DUTY;
    // A released note is silenced by volume alone; the period registers keep their values.
    const int volume = c.keyed ? levelOf(c, VOLUME_TOP, VOLUME_TOP) : 0;
    set(base, duty << APU_DUTY_SHIFT | APU_CONSTANT_VOLUME | volume);
    bool sweeping = false;
    bool restate = false; // the hardware may have moved the period since the last write
    if (sweep_unit >= 0) {
        // A sweep with a shift of 0 does not move the period, so it does not count as sweeping.
        sweeping = (c.sweep & APU_SWEEP_ENABLE) != 0 && (c.sweep & APU_SWEEP_SHIFT) != 0;
        if (c.key_on && sweeping) {
            // Writing this register restarts the sweep, so a new note needs the write even if the
            // value is unchanged.
            put(base + 1, c.sweep);
        } else {
            set(base + 1, c.sweep);
        }
        if (c.key_on) {
            // Read before it is replaced: it tells whether the note now ending was swept. If so,
            // the remembered low byte may no longer match the hardware, and set() could wrongly
            // skip it.
            restate = swept_[sweep_unit];
            swept_[sweep_unit] = sweeping;
        }
    }
    // During a swept note the hardware moves the period by itself, and writing it each frame would
    // undo the slide.
    if (!c.keyed || (sweeping && !c.key_on)) {
        return;
    }
    const int period = pitchOf(c, PULSE_PERIOD);
    if (restate) {
        put(base + 2, period & BYTE_MASK);
    } else {
        set(base + 2, period & BYTE_MASK);
    }
    // Period 0x1fd is split into 0xfd for the low register and 1 here. Writing this register also
    // restarts the wave, so without a key on it is sent only when it changes, which avoids clicks.
    const int high = APU_LENGTH_LOAD | period >> 8;
    if (c.key_on) {
        put(base + 3, high);
    } else {
        set(base + 3, high);
    }
}

void DriverModel::triangle(const ChannelFrame& c) {
    set(APU_TRIANGLE, c.keyed && c.volume != 0 ? TRIANGLE_ON : TRIANGLE_OFF);
    if (!c.keyed) {
        return;
    }
    // The channel has no volume steps: 0 turns it off, and any other value, even none given, plays
    // at full.
    const int period = pitchOf(c, TRIANGLE_PERIOD);
    set(APU_TRIANGLE + 2, period & BYTE_MASK);
    const int high = APU_LENGTH_LOAD | period >> 8;
    if (c.key_on) {
        put(APU_TRIANGLE + 3, high);
    } else {
        set(APU_TRIANGLE + 3, high);
    }
}

void DriverModel::noise(const ChannelFrame& c) {
    const int volume = c.keyed ? levelOf(c, VOLUME_TOP, VOLUME_TOP) : 0;
    set(APU_NOISE, APU_CONSTANT_VOLUME | volume);
    if (!c.keyed) {
        return;
    }
    // Noise has no note frequencies: the raw value, or the note number plus arpeggio, is cut to an
    // index, so values past the top wrap round.
    const int index = (c.raw >= 0 ? c.raw : c.note + c.arp) & APU_NOISE_INDEX;
    set(APU_NOISE + 2, ((c.mode & 1) != 0 ? NOISE_SHORT_MODE : 0) | index);
    if (c.key_on) {
        put(APU_NOISE + 3, APU_LENGTH_LOAD);
    }
}

void DriverModel::sample(const ChannelFrame& c) {
    if (c.sample_stop) {
        put(APU_STATUS, APU_CHANNELS_ON);
    }
    // A raw value names no sample row, so nothing is started for it.
    if (!c.key_on || c.raw >= 0) {
        return;
    }
    const int row = sampleRow(c.note);
    if (row >= static_cast<int>(song_.samples.size()) || !song_.samples[row].defined) {
        return;
    }
    const SongData::Sample& s = song_.samples[row];
    if (s.bank_4k >= 0) {
        // The windows must show the sample's banks before it starts, because the hardware fetches
        // the bytes by itself; window w gets bank_4k + w.
        for (int w = 0; w < SAMPLE_BANK_WINDOWS; ++w) {
            set(static_cast<uint16_t>(SAMPLE_BANK_REGISTER + w), s.bank_4k + w);
        }
    }
    // The channel is switched off before its new settings and on again at the end. If it were
    // still playing, switching it on would not start the new sample.
    put(APU_STATUS, APU_CHANNELS_ON);
    put(APU_DMC_CONTROL, s.freq & DMC_CONTROL_BITS);
    // Without this write the new sample goes on from the level the last one reached.
    if (s.delta != DMC_KEEP_LEVEL) {
        put(APU_DMC_LEVEL, s.delta & DMC_LEVEL_MASK);
    }
    put(APU_DMC_ADDRESS, s.address);
    put(APU_DMC_LENGTH, s.length);
    put(APU_STATUS, APU_SAMPLE_START);
}

void DriverModel::vrc6Pulse(const ChannelFrame& c, uint16_t base) {
    // The duty has three bits here, against two for the 2A03 pulse.
    const int duty = c.tone >= 0 ? c.tone & 7 : DEFAULT_DUTY;
    const int volume = c.keyed ? levelOf(c, VOLUME_TOP, VOLUME_TOP) : 0;
    set(base, duty << VRC6_DUTY_SHIFT | volume);
    if (!c.keyed) {
        return;
    }
    const int period = pitchOf(c, VRC6_PULSE_PERIOD);
    set(base + 1, period & BYTE_MASK);
    set(base + 2, VRC6_ENABLE | period >> 8);
}

void DriverModel::vrc6Saw(const ChannelFrame& c) {
    set(VRC6_SAW, c.keyed ? levelOf(c, SAW_FULL, VRC6_SAW_RATE_TOP) : 0);
    if (!c.keyed) {
        return;
    }
    // The enable bit goes out with the high part of the period and stays set after a release,
    // which only brings the level to 0.
    const int period = pitchOf(c, VRC6_SAW_PERIOD);
    set(VRC6_SAW + 1, period & BYTE_MASK);
    set(VRC6_SAW + 2, VRC6_ENABLE | period >> 8);
}

void DriverModel::vrc7(const ChannelFrame& c, int ch) {
    const int key_reg = VRC7_KEY_BLOCK + ch;
    // An unwritten register reads as -1, whose bits are all set; 0 stands in for it so that no key
    // appears to be held.
    const int held = std::max(0, vrc7_[key_reg]);
    if (!c.keyed) {
        // Only the key bit is cleared: block and high frequency bit stay, so the note dies away at
        // its own pitch.
        setVrc7(key_reg, held & ~VRC7_KEY_ON);
        return;
    }
    const int tone = std::max(0, c.tone);
    // A tone number that the song does not define selects one of the chip's built-in instruments
    // by its low four bits.
    const bool custom =
        tone < static_cast<int>(song_.vrc7_defined.size()) && song_.vrc7_defined[tone];
    if (custom) {
        // The chip holds a single custom tone for all its channels, so loading another one also
        // changes any other channel that plays instrument 0.
        for (int r = 0; r < VRC7_TONE_BYTES; ++r) {
            setVrc7(VRC7_CUSTOM_TONE + r, song_.vrc7_patches[tone][r]);
        }
    }
    const int instrument = custom ? 0 : tone & 0x0f;
    // The chip takes an attenuation, not a volume, so the level is turned round.
    setVrc7(VRC7_INSTRUMENT_VOLUME + ch,
            instrument << 4 | (VRC7_VOLUME_TOP - levelOf(c, VOLUME_TOP, VOLUME_TOP)));
    // The chip starts a note when the key bit goes from 0 to 1. A note that follows a held one
    // therefore needs a release first, or it would only change pitch.
    if (c.key_on && (held & VRC7_KEY_ON) != 0) {
        setVrc7(key_reg, held & ~VRC7_KEY_ON);
    }
    Vrc7Pitch pitch = c.raw >= 0 ? Vrc7Pitch{(c.raw >> 9) & 7, c.raw & VRC7_FNUMBER_TOP}
                                 : vrc7Pitch(noteHz(noteSemitone(c.note) + c.arp));
    // A larger offset lowers the pitch. The block is not adjusted, so a slide stops at the ends of
    // the current block's range.
    pitch.fnumber = std::clamp(pitch.fnumber - c.pitch_offset, 0, VRC7_FNUMBER_TOP);
    setVrc7(VRC7_FNUMBER_LOW + ch, pitch.fnumber & BYTE_MASK);
    // Block 4 with frequency number 0x157 gives 8 + 1 beside the key bit; the low eight bits have
    // gone out just before.
    setVrc7(key_reg, VRC7_KEY_ON | pitch.block << 1 | pitch.fnumber >> 8);
}

void DriverModel::namco(const ChannelFrame& c, int ch) {
    // Channel 0 has the topmost registers and each further channel the group below it.
    const int base = NAMCO_TOP_CHANNEL - NAMCO_CHANNEL_BYTES * ch;
    // The top channel's volume register also holds the channel count, so every write to it has to
    // repeat the count or the chip would change how many channels it plays.
    const int count =
        base == NAMCO_TOP_CHANNEL ? (song_.namco_channels - 1) << NAMCO_COUNT_SHIFT : 0;
    if (!c.keyed) {
        setNamco(base + NAMCO_VOLUME, count);
        return;
    }
    const int tone = std::max(0, c.tone);
    const SongData::NamcoWave* wave = nullptr;
    if (tone < static_cast<int>(song_.namco_waves.size()) && song_.namco_waves[tone].defined) {
        wave = &song_.namco_waves[tone];
    }
    const int length = wave != nullptr ? wave->samples : NAMCO_DEFAULT_LENGTH;
    const int address = wave != nullptr ? wave->address : 0;
    if (wave != nullptr) {
        for (size_t i = 0; i < wave->bytes.size(); ++i) {
            // Wave addresses count 4-bit samples, two to a byte: address 32 starts at byte 16. The
            // remainder keeps a long wave inside the RAM, and bytes already there are not sent
            // again.
            setNamco((address / 2 + static_cast<int>(i)) % NAMCO_RAM_SIZE, wave->bytes[i]);
        }
    }
    // The frequency value depends on both the number of channels and the wave length, since the
    // chip serves its channels in turn.
    const int freq = pitchOf(c, namcoFrequency(song_.namco_channels, length));
    setNamco(base + NAMCO_FREQ_LOW, freq & BYTE_MASK);
    setNamco(base + NAMCO_FREQ_MIDDLE, (freq >> 8) & BYTE_MASK);
    // The length is stored as its distance from 256: 32 samples give 224. A length that is a
    // multiple of 4 leaves the low two bits free for the top of the frequency.
    setNamco(base + NAMCO_LENGTH_FREQ_HIGH,
             (NAMCO_LENGTH_FIELD - length) | ((freq >> 16) & NAMCO_FREQ_HIGH_MASK));
    setNamco(base + NAMCO_WAVE_ADDRESS, address);
    setNamco(base + NAMCO_VOLUME, count | levelOf(c, VOLUME_TOP, VOLUME_TOP));
}

void DriverModel::fme7(const ChannelFrame& c, int ch) {
    if (c.keyed) {
        // The mode outlasts the note, because the mixer value below is built from the modes of all
        // channels each time.
        fme7_modes_[ch] = c.tone >= 0 ? c.tone & 3 : 0;
    }
    int mixer = 0;
    for (int k = 0; k < static_cast<int>(fme7_modes_.size()); ++k) {
        const int mode = fme7_modes_[k];
        // Mode 0 is tone alone, 1 noise alone, 2 both and 3 neither; a set bit in the mixer turns
        // a source off.
        const bool tone_off = mode == 1 || mode == 3;
        const bool noise_off = mode == 0 || mode == 3;
        mixer |= (tone_off ? 1 << k : 0) | (noise_off ? 1 << (k + FME7_NOISE_OFF_SHIFT) : 0);
    }
    setFme7(FME7_MIXER, mixer, false);
    if (c.driver_w >= 0) {
        setFme7(FME7_NOISE_PERIOD, c.driver_w & FME7_NOISE_PERIOD_TOP, false);
    }
    if (c.driver_m >= 0) {
        setFme7(FME7_ENVELOPE_LOW, 0, false);
        setFme7(FME7_ENVELOPE_HIGH, c.driver_m, false);
    }
    if (!c.keyed) {
        setFme7(FME7_VOLUME + ch, 0, false);
        return;
    }
    const int period = pitchOf(c, FME7_PERIOD);
    setFme7(FME7_PERIOD_LOW + 2 * ch, period & BYTE_MASK, false);
    setFme7(FME7_PERIOD_LOW + 2 * ch + 1, period >> 8, false);
    // levelOf() would cut the volume to 15 and lose the values that select the envelope.
    const int level = c.volume < 0 ? VOLUME_TOP : c.volume;
    if (level >= FME7_ENVELOPE_VOLUME) {
        // Volume 26 selects shape 10. A key on writes the shape even if unchanged, to restart the
        // envelope with the note.
        setFme7(FME7_ENVELOPE_SHAPE, (level - FME7_ENVELOPE_VOLUME) & FME7_SHAPE_MASK, c.key_on);
        setFme7(FME7_VOLUME + ch, FME7_USE_ENVELOPE, false);
    } else {
        setFme7(FME7_VOLUME + ch, level, false);
    }
}

void DriverModel::fds(const ChannelFrame& c) {
    if (!c.keyed) {
        set(FDS_VOLUME, FDS_DIRECT_GAIN);
        fdsModulation(c);
        return;
    }
    const int tone = std::max(0, c.tone);
    // The wave is loaded only when the tone changes. A tone without data leaves the earlier wave
    // in place.
    if (tone < static_cast<int>(song_.fds_wave_bytes.size()) &&
        !song_.fds_wave_bytes[tone].empty() && tone != fds_wave_) {
        // The wave RAM takes writes only while this is on; the write after the loop closes it
        // again and sets the master volume.
        put(FDS_WAVE_WRITE, FDS_WAVE_WRITABLE);
        for (size_t k = 0; k < song_.fds_wave_bytes[tone].size(); ++k) {
            put(static_cast<uint16_t>(FDS_WAVE_RAM + k), song_.fds_wave_bytes[tone][k]);
        }
        put(FDS_WAVE_WRITE, FDS_MASTER_FULL);
        fds_wave_ = tone;
    }
    const int pitch = pitchOf(c, FDS_PITCH);
    set(FDS_PITCH_LOW, pitch & BYTE_MASK);
    set(FDS_PITCH_HIGH, pitch >> 8);
    if (c.hardware_envelope >= 0) {
        if (c.key_on) {
            const bool up = (c.hardware_envelope & FDS_ENVELOPE_UP) != 0;
            // An envelope moves on from the current gain, so a new note first sets the starting
            // point directly: 0 for a rising envelope, full for a falling one.
            put(FDS_VOLUME, FDS_DIRECT_GAIN | (up ? 0 : FDS_GAIN_FULL));
            put(FDS_VOLUME, c.hardware_envelope);
        } else {
            set(FDS_VOLUME, c.hardware_envelope);
        }
    } else {
        set(FDS_VOLUME, FDS_DIRECT_GAIN | levelOf(c, FDS_GAIN_FULL, FDS_GAIN_TOP));
    }
    fdsModulation(c);
}

// "MH": the effect row's register and value pairs, `delay` frames after the
// key on; the pair for $4088 names the "@MW" table that goes there.
void DriverModel::fdsModulation(const ChannelFrame& c) {
    // A new note or another effect halts the running modulation and starts the wait anew; a
    // release with the same effect leaves it as it is.
    if (c.effect != fds_effect_ || c.key_on) {
        stopFdsModulation();
        fds_effect_ = c.effect;
        fds_mod_pending_ = c.effect >= 0 && c.keyed;
    }
    if (!fds_mod_pending_ || !c.keyed || c.effect >= static_cast<int>(song_.fds_effects.size())) {
        return;
    }
    const std::vector<uint8_t>& row = song_.fds_effects[c.effect];
    // A row whose first byte is 10 is applied in the first frame that is at least 10 after the key
    // on, then not again until the effect is rearmed. The row must have at least that byte.
    if (c.since_key < row[0]) {
        return;
    }
    fds_mod_pending_ = false;
    fds_mod_running_ = true;
    // The pairs end at the end mark or the row's last full pair; an odd byte left over is ignored.
    for (size_t k = 1; k + 1 < row.size() && row[k] != FDS_EFFECT_END; k += 2) {
        if (row[k] != FDS_MOD_TABLE_REGISTER) {
            // A register byte of 0x84 becomes address $4084.
            put(static_cast<uint16_t>(FDS_REGISTER_PAGE + row[k]), row[k + 1]);
        } else if (row[k + 1] < song_.fds_mod_tables.size()) {
            for (uint8_t v : song_.fds_mod_tables[row[k + 1]]) {
                // Every value goes to the same address and the hardware moves on by itself, so
                // equal values in a row must all be sent.
                put(FDS_MOD_TABLE, v & MOD_VALUE_MASK);
            }
        }
    }
}

void DriverModel::stopFdsModulation() {
    // The flag keeps a channel without modulation from sending these two writes at each key on.
    if (fds_mod_running_) {
        put(FDS_MOD_GAIN, FDS_DIRECT_GAIN);
        put(FDS_MOD_FREQ_HIGH, FDS_MOD_HALT);
        fds_mod_running_ = false;
    }
}

int sampleByte(const AsmImage& image, const std::array<int, SAMPLE_BANK_WINDOWS>& windows,
               int address) {
    if (address < SAMPLE_WINDOW_START || address > 0xffff) {
        return -1;
    }
    const int window = (address - SAMPLE_WINDOW_START) / SAMPLE_WINDOW_SIZE;
    // The windows hold 4 KB bank numbers, and two of these make one song bank: 4 and 5 both lead
    // to song bank 2, where the address picks the half.
    return image.byteAt(windows[window] / 2, address);
}

} // namespace velmoc
