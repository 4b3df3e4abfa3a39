// A model of the sound driver over the compiled output: the song's tables
// read from the assembler image, and one player per track that runs the
// track's byte-code one video frame a step, with its envelopes, pitch
// effects, driver repeats, bank jumps and loop point.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "play/asm_image.h"
#include "play/chip_voices.h"

namespace velmoc {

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
        int freq = 0;  // rate index in bits 0 to 3, looping in bit 6
        int delta = 0; // initial delta value, 255 to keep the current one
        std::vector<uint8_t> bytes;
    };
    enum SequenceKind { DUTY, VOLUME, PITCH, NOTE, SEQUENCE_KINDS };

    std::vector<Track> tracks;
    int sound_generator = 0; // the chip bits
    bool dpcm_reststop = false;
    std::array<std::vector<Sequence>, SEQUENCE_KINDS> sequences;
    std::vector<std::array<int, 4>> lfo;
    std::vector<std::vector<double>> fds_waves;  // empty where not defined
    std::vector<std::vector<double>> n106_waves; // empty where not defined
    std::vector<FmPatch> vrc7_patches;
    std::vector<bool> vrc7_defined;
    std::vector<Sample> samples;
};

// Reads the song tables from `image`; a missing table or a pointer into
// nothing adds a line to `errors`.
bool loadSongData(const AsmImage& image, SongData& song, std::vector<std::string>& errors);

// The channel that plays track `index`.
VoiceKind trackVoice(int index, const SongData& song);

// The driver's work on one track.
class TrackPlayer {
  public:
    TrackPlayer(const AsmImage& image, const SongData& song, const SongData::Track& track);
    // Runs one frame: the events due, then the envelopes and effects.
    VoiceFrame step();
    // How often the end of the track's data has been met.
    int ends() const { return ends_; }
    // Frames run.
    long frames() const { return frames_; }
    // The problem that stopped the track (empty while it runs): byte-code
    // that the driver does not know, or data that runs into nothing.
    const std::string& problem() const { return problem_; }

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
    double chipLevelMax() const;
    int envelopeNumber() const;

    const AsmImage& image_;
    const SongData& song_;
    SongData::Track track_;
    VoiceKind kind_;
    VoiceFrame frame_;
    int bank_, pc_;
    int wait_ = 0;
    long frames_ = 0;
    int ends_ = 0;
    std::string problem_;
    bool stopped_ = false;
    // key and sound settings
    bool keyed_ = false;
    bool key_on_ = false;
    int note_ = 0;
    int raw_ = -1;    // a raw frequency value, -1 for a note
    int volume_ = -1; // the volume byte's operand in force, -1 none
    int tone_ = -1;   // the tone byte's operand in force, -1 none
    int pitch_env_ = -1, note_env_ = -1, lfo_ = -1;
    int detune_ = 0;
    int sweep_ = 0x08;
    double sweep_offset_ = 0.0;
    int sweep_divider_ = 0;
    long since_key_ = 0;
    Cursor duty_c_, volume_c_, pitch_c_, note_c_;
    // driver repeat
    bool repeating_ = false;
    int repeat_left_ = 0;
};

// How the song is rendered.
struct RenderSettings {
    int loops = 1;                 // the looped part's further passes
    double seconds = -1.0;         // a cap on the length; below 0 none
    uint32_t tracks = 0xffffffffu; // the tracks played, bit i for track i
};

// The whole song as 16-bit samples at SAMPLE_RATE: the tracks until their
// end, or the looped part `loops` more times and a fade of two seconds.
// Problems that stopped a track are added to `notes`.
std::vector<int16_t> renderSong(const AsmImage& image, const SongData& song,
                                const RenderSettings& settings, std::vector<std::string>& notes);

} // namespace velmoc
