// Each sound chip's registers as the driver writes them: the addresses and
// bits, and the formulas that turn a note's frequency into the chip's own
// period or frequency value (the console's CPU clock and the chips' rules).
#pragma once

#include <cstdint>

namespace velmoc {

// The driver's tuning: written octave 4 a is 440 Hz, twelve equal semitones
// an octave. `semitone` counts from written octave 2 c (o4 a is 33).
double noteHz(int semitone);

// The semitone (from written octave 2 c) of a note code, octave × 16 +
// semitone. The low four bits 12 to 15 stand below the octave's c: codes 13
// to 15 are o1 a, a+ and b (-3 to -1), as the compiler writes them.
int noteSemitone(int code);

// How a channel's pitch register relates to its frequency f: a period
// counts CPU cycles, t = CPU clock / (scale × f) - offset; a frequency
// value grows with the pitch, v = f × scale / CPU clock.
enum class PitchUnit { PERIOD, FREQUENCY };

struct PitchRegister {
    PitchUnit unit;
    double scale;
    double offset; // a period's "+ 1" (0 for the FME7)
    int lowest;    // the register's range
    int highest;
};

// 2A03 pulses, MMC5 pulses: f = CPU / (16 (t + 1)), 11 bits.
constexpr PitchRegister PULSE_PERIOD{PitchUnit::PERIOD, 16.0, 1.0, 0, 0x7ff};
// 2A03 triangle: f = CPU / (32 (t + 1)), 11 bits.
constexpr PitchRegister TRIANGLE_PERIOD{PitchUnit::PERIOD, 32.0, 1.0, 0, 0x7ff};
// VRC6 pulses: f = CPU / (16 (t + 1)), 12 bits.
constexpr PitchRegister VRC6_PULSE_PERIOD{PitchUnit::PERIOD, 16.0, 1.0, 0, 0xfff};
// VRC6 sawtooth: f = CPU / (14 (t + 1)), 12 bits.
constexpr PitchRegister VRC6_SAW_PERIOD{PitchUnit::PERIOD, 14.0, 1.0, 0, 0xfff};
// FME7 squares: f = CPU / (32 P), 12 bits; 0 would act as 1.
constexpr PitchRegister FME7_PERIOD{PitchUnit::PERIOD, 32.0, 0.0, 1, 0xfff};
// FDS wave: f = CPU × p / 4194304 (65536 × 64 steps), 12 bits.
constexpr PitchRegister FDS_PITCH{PitchUnit::FREQUENCY, 4194304.0, 0.0, 0, 0xfff};
// namco106: f = CPU × v / (15 × 65536 × channels × wave length), 18 bits.
PitchRegister namcoFrequency(int channels, int wave_length);

// The register value nearest to `hz`, kept within the register's range.
int pitchValue(const PitchRegister& reg, double hz);
// A pitch offset in the register's own steps: a positive offset lowers the
// pitch (it lengthens a period and lessens a frequency value); the result
// stays within the register's range.
int withPitchOffset(const PitchRegister& reg, int value, int offset);
// The frequency that a register value plays.
double pitchHz(const PitchRegister& reg, int value);

// VRC7: f = 49716 Hz × F-number / 2^(19 - block), F-number 9 bits, block 0 to 7.
constexpr double VRC7_SAMPLE_HZ = 49716.0;
constexpr int VRC7_FNUMBER_TOP = 0x1ff;
struct Vrc7Pitch {
    int block = 0;
    int fnumber = 0;
};
// The lowest block whose rounded F-number fits nine bits (the finest
// steps), and that F-number; block 7 and F-number 511 above the range.
Vrc7Pitch vrc7Pitch(double hz);
double vrc7Hz(Vrc7Pitch pitch);

// 2A03 ($4000-$4017).
enum ApuRegister : uint16_t {
    APU_PULSE1 = 0x4000, // + 0 duty/volume, + 1 sweep, + 2 period low, + 3 length/period high
    APU_PULSE2 = 0x4004,
    APU_TRIANGLE = 0x4008, // + 0 linear counter, + 2 period low, + 3 length/period high
    APU_NOISE = 0x400c,    // + 0 volume, + 2 mode/period index, + 3 length
    APU_DMC_CONTROL = 0x4010,
    APU_DMC_LEVEL = 0x4011,
    APU_DMC_ADDRESS = 0x4012,
    APU_DMC_LENGTH = 0x4013,
    APU_STATUS = 0x4015,
    APU_FRAME_COUNTER = 0x4017,
};
constexpr int APU_DUTY_SHIFT = 6;
constexpr uint8_t APU_CONSTANT_VOLUME = 0x30; // length counter halted, constant volume
constexpr uint8_t APU_LENGTH_LOAD = 0x08;     // length index 1 (254), halted anyway
constexpr uint8_t TRIANGLE_ON = 0xff;         // control flag, reload value 127
constexpr uint8_t TRIANGLE_OFF = 0x80;        // control flag, reload value 0
constexpr uint8_t NOISE_SHORT_MODE = 0x80;
constexpr uint8_t APU_SWEEP_ENABLE = 0x80;
constexpr uint8_t APU_SWEEP_SHIFT = 0x07;
constexpr int APU_NOISE_INDEX = 0x0f;
constexpr uint8_t APU_CHANNELS_ON = 0x0f;      // pulses, triangle, noise; sample stopped
constexpr uint8_t APU_SAMPLE_START = 0x1f;     // the same with the sample started
constexpr uint8_t FRAME_COUNTER_NO_IRQ = 0x40; // four steps, no interrupt
constexpr uint8_t DMC_CONTROL_BITS = 0x4f;     // rate and loop; the interrupt bit stays off
constexpr uint8_t DMC_KEEP_LEVEL = 0xff;       // a sample row's delta that keeps the level

// The cartridge's bank registers for $C000-$FFFF, four 4 KB windows, where
// the samples are read; written only when the samples are bank-switched.
constexpr uint16_t SAMPLE_BANK_REGISTER = 0x5ffc;
constexpr int SAMPLE_BANK_WINDOWS = 4;
constexpr int SAMPLE_WINDOW_START = 0xc000;
constexpr int SAMPLE_WINDOW_SIZE = 0x1000;

// MMC5 ($5000-$5015): two pulses as the 2A03's, without a sweep.
enum Mmc5Register : uint16_t {
    MMC5_PULSE1 = 0x5000,
    MMC5_PULSE2 = 0x5004,
    MMC5_STATUS = 0x5015,
};
constexpr uint8_t MMC5_PULSES_ON = 0x03;

// VRC6 ($9000-$B002).
enum Vrc6Register : uint16_t {
    VRC6_PULSE1 = 0x9000, // + 0 mode/duty/volume, + 1 period low, + 2 enable/period high
    VRC6_CONTROL = 0x9003,
    VRC6_PULSE2 = 0xa000,
    VRC6_SAW = 0xb000, // + 0 accumulator rate
};
constexpr int VRC6_DUTY_SHIFT = 4;
constexpr uint8_t VRC6_ENABLE = 0x80;
constexpr int VRC6_SAW_RATE_TOP = 42; // above it the accumulator wraps

// VRC7: a register number to $9010, then its value to $9030.
enum Vrc7Port : uint16_t { VRC7_SELECT = 0x9010, VRC7_DATA = 0x9030 };
// CPU cycles the chip needs after each port's write before the next one.
constexpr uint32_t VRC7_SELECT_WAIT = 6;
constexpr uint32_t VRC7_DATA_WAIT = 42;
enum Vrc7Internal : int {
    VRC7_CUSTOM_TONE = 0x00, // $00-$07, the custom instrument
    VRC7_FNUMBER_LOW = 0x10,
    VRC7_KEY_BLOCK = 0x20, // key bit, block, F-number bit 8
    VRC7_INSTRUMENT_VOLUME = 0x30,
};
constexpr int VRC7_TONE_BYTES = 8;
constexpr uint8_t VRC7_KEY_ON = 0x10;
constexpr int VRC7_VOLUME_TOP = 15; // attenuation 0 is the loudest

// namco106: a RAM address to $F800, its value to $4800.
enum NamcoPort : uint16_t { NAMCO_ADDRESS = 0xf800, NAMCO_DATA = 0x4800 };
constexpr int NAMCO_RAM_SIZE = 0x80;
constexpr int NAMCO_TOP_CHANNEL = 0x78; // the first channel's eight bytes; the next lies 8 below
constexpr int NAMCO_CHANNEL_BYTES = 8;
enum NamcoChannelByte : int {
    NAMCO_FREQ_LOW = 0,
    NAMCO_FREQ_MIDDLE = 2,
    NAMCO_LENGTH_FREQ_HIGH = 4, // 256 - wave length, with frequency bits 17-16
    NAMCO_WAVE_ADDRESS = 6,
    NAMCO_VOLUME = 7, // the top channel's also holds the channel count - 1 in bits 6-4
};
constexpr int NAMCO_COUNT_SHIFT = 4;
constexpr int NAMCO_FREQUENCY_TOP = 0x3ffff;

// FME7: a register number to $C000, its value to $E000.
enum Fme7Port : uint16_t { FME7_SELECT = 0xc000, FME7_DATA = 0xe000 };
enum Fme7Internal : int {
    FME7_PERIOD_LOW = 0x00, // two registers a channel: + 2 × channel
    FME7_NOISE_PERIOD = 0x06,
    FME7_MIXER = 0x07,  // tone off in bits 2-0, noise off in bits 5-3 (1 = off)
    FME7_VOLUME = 0x08, // + channel; bit 4: the envelope drives the volume
    FME7_ENVELOPE_LOW = 0x0b,
    FME7_ENVELOPE_HIGH = 0x0c,
    FME7_ENVELOPE_SHAPE = 0x0d,
};
constexpr uint8_t FME7_USE_ENVELOPE = 0x10;
constexpr int FME7_NOISE_OFF_SHIFT = 3;
constexpr int FME7_NOISE_PERIOD_TOP = 0x1f;

// FDS ($4023, $4040-$408A).
enum FdsRegister : uint16_t {
    FDS_IO_ENABLE = 0x4023,
    FDS_WAVE_RAM = 0x4040, // 64 samples
    FDS_VOLUME = 0x4080,   // envelope off (bit 7) and gain, or the envelope's direction and speed
    FDS_PITCH_LOW = 0x4082,
    FDS_PITCH_HIGH = 0x4083,
    FDS_MOD_GAIN = 0x4084,
    FDS_MOD_COUNTER = 0x4085,
    FDS_MOD_FREQ_LOW = 0x4086,
    FDS_MOD_FREQ_HIGH = 0x4087, // bit 7 halts the modulation table
    FDS_MOD_TABLE = 0x4088,
    FDS_WAVE_WRITE = 0x4089, // bit 7: wave RAM writable; bits 1-0 master volume
    FDS_ENVELOPE_SPEED = 0x408a,
};
constexpr uint8_t FDS_IO_SOUND_ON = 0x83;
constexpr uint8_t FDS_DIRECT_GAIN = 0x80;
constexpr uint8_t FDS_ENVELOPE_UP = 0x40;
constexpr uint8_t FDS_WAVE_WRITABLE = 0x80;
constexpr uint8_t FDS_MASTER_FULL = 0x00;
constexpr uint8_t FDS_MOD_HALT = 0x80;
constexpr uint8_t FDS_ENVELOPE_SPEED_BIOS = 0xe8;
constexpr int FDS_WAVE_SIZE = 64;
constexpr int FDS_MOD_TABLE_SIZE = 32;
constexpr int FDS_GAIN_TOP = 0x3f;
constexpr int FDS_GAIN_FULL = 32; // the output uses at most this gain

} // namespace velmoc
