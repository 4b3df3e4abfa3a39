// The driver's reading of the compiled output: the song's tables read from
// the assembler image, and one player per track that runs the track's
// byte-code one video frame a step, with its envelopes, pitch effects,
// driver repeats, bank jumps and loop point.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "play/asm_image.h"

namespace velmoc {

// The kinds of channel that a track may play.
enum class ChannelKind {
    NONE,        // a track with no channel of its own
    PULSE,       // 2A03 pulse
    TRIANGLE,    // 2A03 triangle
    NOISE,       // 2A03 noise
    DPCM,        // 2A03 delta-modulation samples
    VRC6_PULSE,  // VRC6 pulse
    VRC6_SAW,    // VRC6 sawtooth
    MMC5_PULSE,  // MMC5 pulse
    FME7_SQUARE, // FME7 tone channel
    FDS,         // FDS wavetable
    N106,        // namco106 wavetable channel
    VRC7,        // VRC7 FM channel
};

// The eight instrument bytes of a VRC7 tone.
using FmPatch = std::array<uint8_t, 8>;

// What the driver finds in the tone/envelope file, the song tables and the
// driver configuration.
struct SongData {
    struct Track {
        int index = 0; // 0 to 27, the track letters "ABCDEFGHIJKLMNOPQRSTUVWXYZab"
        int bank = 0, address = 0;
        int loop_bank = 0, loop_address = 0;
    };
    struct Sequence {
        bool defined = false;
        int bank = 0, start = 0, loop = 0;
    };
    struct Sample {
        bool defined = false;
        int freq = 0;     // rate index in bits 0 to 3, looping in bit 6
        int delta = 0;    // initial delta value, 255 to keep the current one
        int address = 0;  // the row's address byte: $C000 + 64 × address
        int length = 0;   // the row's length byte: 16 × length + 1 bytes
        int bank_4k = -1; // the first 4 KB bank of the sample's page; -1 unless bank-switched
        std::vector<uint8_t> bytes;
    };
    // A namco106 wave as the wave memory holds it.
    struct NamcoWave {
        bool defined = false;
        int samples = 0;            // 4 to 32
        int address = 0;            // in samples (the position × the length)
        std::vector<uint8_t> bytes; // two samples a byte, the earlier in the low four bits
    };
    enum SequenceKind { DUTY, VOLUME, PITCH, NOTE, SEQUENCE_KINDS };

    std::vector<Track> tracks;
    int sound_generator = 0; // the chip bits
    bool dpcm_reststop = false;
    std::array<std::vector<Sequence>, SEQUENCE_KINDS> sequences;
    std::vector<std::array<int, 4>> lfo;
    std::vector<std::vector<uint8_t>> fds_wave_bytes; // the 64 values; empty where not defined
    std::vector<std::vector<uint8_t>> fds_effects;    // "@MH" rows of 16 bytes
    std::vector<std::vector<uint8_t>> fds_mod_tables; // "@MW" rows of 32 values
    std::vector<NamcoWave> namco_waves;
    int namco_channels = 1; // the namco106 channels enabled, 1 to 8
    std::vector<FmPatch> vrc7_patches;
    std::vector<bool> vrc7_defined;
    std::vector<Sample> samples;
};

// Reads the song tables from `image`; a missing table or a pointer into
// nothing adds a line to `errors`.
bool loadSongData(const AsmImage& image, SongData& song, std::vector<std::string>& errors);

// The channel that plays track `index`.
ChannelKind trackChannel(int index, const SongData& song);

// The sample row that a note code plays on track E: octave × 12 + semitone
// of the code's two halves (code 0, written o2 c, plays "@DPCM0").
int sampleRow(int code);

// A write of "y": any byte to any address.
struct Poke {
    int address = 0;
    int value = 0;
};

// One frame of a track in the driver's terms, before any chip's registers:
// the key, the note and the values that the byte-code and the sequences
// give the channel for this frame.
struct ChannelFrame {
    bool keyed = false;         // a note sounds (its gate, or a release that keeps the key)
    bool key_on = false;        // a note starts with this frame
    int note = 0;               // the note code, octave × 16 + semitone
    int arp = 0;                // the note envelope's semitones this frame
    int raw = -1;               // the pitch register value of "@n", or -1 for a note
    int pitch_offset = 0;       // detune, pitch envelope and LFO in register steps; + lowers
    int volume = -1;            // the direct or envelope volume, -1 before any (full)
    int hardware_envelope = -1; // track P's "EH" byte in force, or -1
    int tone = -1;              // the tone or tone envelope value, -1 before any
    int mode = 0;               // the value of "N" in force
    int sweep = 0x08;           // the sweep byte in force
    int effect = -1;            // the "MH" number in force, or -1
    int driver_m = -1;          // the values of "M" and "W" in force, or -1
    int driver_w = -1;
    long since_key = 0;       // frames since the key-on frame (0 there)
    bool sample_stop = false; // a rest stops the sample (#DPCM-RESTSTOP)
    std::vector<Poke> pokes;  // the "y" writes met in this frame, in order
};

// The driver's work on one track.
class TrackPlayer {
  public:
    TrackPlayer(const AsmImage& image, const SongData& song, const SongData::Track& track);
    // Runs one frame in the driver's terms: the events due, then the
    // sequences and effects (which rest while no key is held).
    const ChannelFrame& tick();
    // How often the end of the track's data has been met.
    int ends() const { return ends_; }
    // Frames run.
    long frames() const { return frames_; }
    // The problem that stopped the track (empty while it runs): byte-code
    // that the driver does not know, or data that runs into nothing.
    const std::string& problem() const { return problem_; }
    int index() const { return track_.index; }

  private:
    struct Cursor {
        bool active = false;
        int bank = 0, pos = 0, loop = 0, start = 0;
        int last = 0;
    };
    int next();
    int word();
    void stop(const std::string& why);
    void event();
    void keyOn(int note, int raw);
    void restart(Cursor& c, SongData::SequenceKind kind, int number);
    int advance(Cursor& c);
    int lfoOffset() const;
    int envelopeNumber() const;

    const AsmImage& image_;
    const SongData& song_;
    SongData::Track track_;
    ChannelFrame now_;
    int bank_, pc_;
    int wait_ = 0;
    long frames_ = 0;
    int ends_ = 0;
    std::string problem_;
    bool stopped_ = false;
    // key and sound settings
    bool keyed_ = false;
    bool key_on_ = false;
    bool sample_stop_ = false;
    int note_ = 0;
    int raw_ = -1;    // a raw frequency value, -1 for a note
    int volume_ = -1; // the volume byte's operand in force, -1 none
    int tone_ = -1;   // the tone byte's operand in force, -1 none
    int pitch_env_ = -1, note_env_ = -1, lfo_ = -1;
    int detune_ = 0;
    int sweep_ = 0x08;
    int mode_ = 0;
    int effect_ = -1;
    int driver_m_ = -1, driver_w_ = -1;
    std::vector<Poke> pokes_;
    long since_key_ = 0;
    Cursor duty_c_, volume_c_, pitch_c_, note_c_;
    // driver repeat
    bool repeating_ = false;
    int repeat_left_ = 0;
};

// The tracks of `song` that `asked` names, bit i for track i.
uint32_t playedTracks(const SongData& song, uint32_t asked);
// The tracks asked for that the song does not have, as their letters.
std::string missingTracks(const SongData& song, uint32_t asked);

} // namespace velmoc
