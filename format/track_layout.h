// The tracks of each driver: their letters in track order, how many there
// are, where each sound chip's tracks begin, and the chip bits of the
// song's "SOUND_GENERATOR". A set of tracks is a word with bit t for track t.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velmoc {

// A driver's list of tracks: track t is written with letter `letters[t]`.
class TrackLayout {
  public:
    constexpr explicit TrackLayout(std::string_view letters) : letters_(letters) {
        index_.fill(-1);
        for (size_t i = 0; i < letters.size(); ++i) {
            index_[static_cast<unsigned char>(letters[i])] = static_cast<int8_t>(i);
        }
    }
    constexpr int count() const { return static_cast<int>(letters_.size()); }
    constexpr char letter(int track) const { return letters_[static_cast<size_t>(track)]; }
    constexpr std::string_view letters() const { return letters_; }
    // The track of a letter, or -1 for a byte that is no track letter.
    constexpr int indexOf(char c) const { return index_[static_cast<unsigned char>(c)]; }

  private:
    std::string_view letters_;
    std::array<int8_t, 256> index_{};
};

// velmoc's driver: A to E the console's channels (E the samples), F the
// spare track, then the expansion chips' tracks in a fixed order.
constexpr int TRACK_COUNT = 28;
inline constexpr TrackLayout VELMOC_TRACKS{"ABCDEFGHIJKLMNOPQRSTUVWXYZab"};
static_assert(VELMOC_TRACKS.count() == TRACK_COUNT);

// The first track of each sound source in velmoc's track list.
enum FirstTrack : int {
    FIRST_DPCM = 4,
    FIRST_VRC7 = 6,
    FIRST_VRC6 = 12,
    FIRST_FDS = 15,
    FIRST_N106 = 15,
    FIRST_FME7 = 23,
    FIRST_MMC5 = 26,
};
// Tracks A to F are always compiled.
constexpr int BUILTIN_TRACKS = 6;
// The disk sound channel, whose volume envelope has a range of its own.
constexpr int FDS_TRACK = FIRST_FDS;

// The legacy driver: A to F, then P (the disk sound channel, also the first
// namco106 track) to W for the namco106 channels.
constexpr int LEGACY_TRACK_COUNT = 14;
inline constexpr TrackLayout LEGACY_TRACKS{"ABCDEFPQRSTUVW"};
static_assert(LEGACY_TRACKS.count() == LEGACY_TRACK_COUNT);
constexpr int LEGACY_TRACK_P = 6;
// Tracks A to F are always compiled; the namco106 tracks follow from P.
constexpr int LEGACY_BUILTIN_TRACKS = 6;

// The bits of the song's chip set ("SOUND_GENERATOR"), one per expansion chip.
enum SoundChip : int {
    CHIP_VRC6 = 0x01,
    CHIP_VRC7 = 0x02,
    CHIP_FDS = 0x04,
    CHIP_MMC5 = 0x08,
    CHIP_N106 = 0x10,
    CHIP_FME7 = 0x20,
};

} // namespace velmoc
