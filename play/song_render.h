// The song as sound: how long it is rendered, and the rendering itself, the
// driver model's writes of every frame played through the emulated chips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "play/asm_image.h"
#include "play/chip_renderer.h"
#include "play/playback.h"

namespace velmoc {

// The longest song rendered, in seconds; "--seconds" takes at most as much.
constexpr int LENGTH_MAX_SECONDS = 60 * 60;

// How the song is rendered.
struct RenderSettings {
    int loops = 1;                 // the looped part's further passes
    double seconds = -1.0;         // a cap on the length; below 0 none
    uint32_t tracks = 0xffffffffu; // the tracks played, bit i for track i
};

// How long the song is rendered: the frames its tracks run (up to their
// end, or the looped part `loops` more times), the two seconds of the fade
// after a loop, and the samples at SAMPLE_RATE (cut by `seconds` and at
// LENGTH_MAX_SECONDS, which adds a line to `notes`).
struct SongLength {
    long end_frames = 0; // where the fade begins
    bool loops = false;  // a track loops: the song fades out
    long samples = 0;
    // The frames that give the samples (the last one begun).
    long frames() const;
};
SongLength songLength(const AsmImage& image, const SongData& song, const RenderSettings& settings,
                      std::vector<std::string>& notes);

// The whole song as 16-bit samples at SAMPLE_RATE, `length` long: the
// driver model's writes for the tracks played, frame by frame, through the
// chips of the song. Problems that stopped a track, samples limited at full
// scale and VRC7 writes dropped are added to `notes`, a line each.
std::vector<int16_t> renderSong(const AsmImage& image, const SongData& song,
                                const RenderSettings& settings, const SongLength& length,
                                std::vector<std::string>& notes);

} // namespace velmoc
