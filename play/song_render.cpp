#include "play/song_render.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "format/bytecode.h"
#include "play/chip_registers.h"
#include "play/driver_model.h"
#include "play/register_writes.h"

namespace velmoc {

namespace {

constexpr int FILLER_FRAMES = 255; // the rest before the end of a track without loop
constexpr long FADE_SAMPLES = 2L * SAMPLE_RATE;
constexpr long LENGTH_MAX_SAMPLES = long{LENGTH_MAX_SECONDS} * SAMPLE_RATE;
// The banks of the samples' windows before any write: 8 KB banks 2 and 3.
constexpr std::array<int, SAMPLE_BANK_WINDOWS> FIRST_SAMPLE_WINDOWS = {4, 5, 6, 7};

// The tracks that sound: those played that have a channel.
std::vector<const SongData::Track*> soundingTracks(const SongData& song, uint32_t asked) {
    std::vector<const SongData::Track*> played;
    for (const SongData::Track& t : song.tracks) {
        if ((asked >> t.index & 1u) != 0 && trackChannel(t.index, song) != ChannelKind::NONE) {
            played.push_back(&t);
        }
    }
    return played;
}

// The frame where a track ends: its first pass, or its looped part
// `loops` more times (setting `loops_back`); at most `longest`.
long trackEnd(const AsmImage& image, const SongData& song, const SongData::Track& t, int loops,
              long longest, bool& loops_back) {
    TrackPlayer p(image, song, t);
    long first = -1;
    long second = -1;
    while (p.frames() < longest && p.problem().empty() && second < 0) {
        p.tick();
        if (p.ends() >= 1 && first < 0) {
            first = p.frames() - 1;
        }
        if (p.ends() >= 2) {
            second = p.frames() - 1;
        }
    }
    const bool filler = image.byteAt(t.loop_bank, t.loop_address) == OP_REST &&
                        image.byteAt(t.loop_bank, t.loop_address + 1) == FILLER_FRAMES &&
                        image.byteAt(t.loop_bank, t.loop_address + 2) == OP_END;
    if (!p.problem().empty() && first < 0) {
        return p.frames();
    }
    if (first < 0) {
        return longest;
    }
    if (filler) {
        return std::max(0L, first - FILLER_FRAMES);
    }
    loops_back = true;
    return second < 0 ? longest : first + static_cast<long>(loops) * (second - first);
}

// Fades `out` from sample `from` to silence over FADE_SAMPLES.
void fadeOut(std::vector<int16_t>& out, size_t from) {
    for (size_t i = from; i < out.size(); ++i) {
        const double gain = std::max(0.0, 1.0 - static_cast<double>(i - from) / FADE_SAMPLES);
        out[i] = static_cast<int16_t>(std::lround(out[i] * gain));
    }
}

// What the rendering lost, a line each: the tracks that stopped, the samples
// limited at full scale and the VRC7 writes dropped.
void noteLosses(const DriverModel& model, const ChipRenderer& chips,
                std::vector<std::string>& notes) {
    for (const std::string& problem : model.problems()) {
        notes.push_back(problem);
    }
    if (chips.clippedSamples() > 0) {
        notes.push_back("note: " + std::to_string(chips.clippedSamples()) +
                        " samples were limited to full scale");
    }
    if (chips.droppedWrites() > 0) {
        notes.push_back("note: " + std::to_string(chips.droppedWrites()) +
                        " VRC7 writes came too soon after the one before and were dropped");
    }
}

} // namespace

long SongLength::frames() const {
    // A first guess from the mean frame, then the exact count of the renderer.
    const double per_frame = SAMPLE_RATE * CPU_CYCLES_PER_FRAME / CPU_CLOCK_HZ;
    long f = static_cast<long>(static_cast<double>(samples) / per_frame);
    while (ChipRenderer::samplesAfter(f) < samples) {
        ++f;
    }
    while (f > 0 && ChipRenderer::samplesAfter(f - 1) >= samples) {
        --f;
    }
    return f;
}

SongLength songLength(const AsmImage& image, const SongData& song, const RenderSettings& settings,
                      std::vector<std::string>& notes) {
    SongLength length;
    const long longest = framesWithin(LENGTH_MAX_SECONDS); // a loop longer is cut
    for (const SongData::Track* t : soundingTracks(song, settings.tracks)) {
        length.end_frames = std::max(
            length.end_frames, trackEnd(image, song, *t, settings.loops, longest, length.loops));
    }
    length.samples = static_cast<long>(ChipRenderer::samplesAfter(length.end_frames)) +
                     (length.loops ? FADE_SAMPLES : 0);
    if (length.samples > LENGTH_MAX_SAMPLES) {
        length.samples = LENGTH_MAX_SAMPLES;
        notes.push_back("the song is cut after an hour");
    }
    if (settings.seconds >= 0.0) {
        length.samples =
            std::min(length.samples, static_cast<long>(settings.seconds * SAMPLE_RATE));
    }
    return length;
}

std::vector<int16_t> renderSong(const AsmImage& image, const SongData& song,
                                const RenderSettings& settings, const SongLength& length,
                                std::vector<std::string>& notes) {
    DriverModel model(image, song, playedTracks(song, settings.tracks));
    ChipRenderer chips(song.sound_generator);
    std::array<int, SAMPLE_BANK_WINDOWS> windows = FIRST_SAMPLE_WINDOWS;
    chips.setSampleReader([&image, &windows](uint16_t address) {
        const int byte = sampleByte(image, windows, address);
        return static_cast<uint8_t>(byte < 0 ? 0 : byte);
    });
    chips.setBankSwitch([&windows](int window, uint8_t bank) { windows[window] = bank; });
    std::vector<int16_t> out;
    const long frames = length.frames();
    out.reserve(static_cast<size_t>(ChipRenderer::samplesAfter(frames)));
    for (long f = 0; f < frames; ++f) {
        chips.renderFrame(model.nextFrame(), out);
    }
    out.resize(static_cast<size_t>(length.samples));
    if (length.loops) {
        fadeOut(out, static_cast<size_t>(ChipRenderer::samplesAfter(length.end_frames)));
    }
    noteLosses(model, chips, notes);
    return out;
}

} // namespace velmoc
