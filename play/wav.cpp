/*
 * Lays out a PCM WAV file front to back: the header first, its sizes worked out from the sample
 * count, then the samples, low byte first. Nothing is patched afterwards, so the count must be
 * known before the first byte goes out.
 */
#include "play/wav.h"

#include <algorithm>

#include "base/output_file.h"

namespace velmoc {

namespace {

constexpr int BITS = 16;
constexpr int CHANNELS = 1;
constexpr int BYTES_PER_SAMPLE = BITS / 8 * CHANNELS;
// "WAVE" and "fmt " take 8 bytes, the format size field 4, the format fields 16, "data" and its
// size 8: 36 in all.
constexpr uint32_t HEADER_AFTER_SIZE = 36; // the header's bytes after the RIFF size field
constexpr uint32_t FORMAT_SIZE = 16;
constexpr uint16_t FORMAT_PCM = 1;
constexpr size_t WRITE_PIECE = 1 << 16; // samples converted at a time

void put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

} // namespace

std::string wavHeader(size_t samples, int rate) {
    const uint32_t data = static_cast<uint32_t>(samples * BYTES_PER_SAMPLE);
    std::string h = "RIFF";
    // 100 samples make 200 data bytes, so 236 is stored here.
    put32(h, HEADER_AFTER_SIZE + data);
    h += "WAVEfmt ";
    put32(h, FORMAT_SIZE);
    put16(h, FORMAT_PCM);
    put16(h, CHANNELS);
    put32(h, static_cast<uint32_t>(rate));
    put32(h, static_cast<uint32_t>(rate * BYTES_PER_SAMPLE));
    put16(h, BYTES_PER_SAMPLE);
    put16(h, BITS);
    h += "data";
    put32(h, data);
    return h;
}

bool writeWav(const std::string& name, const std::vector<int16_t>& samples, int rate) {
    const OutputPlace place(name);
    OutputFile file(place);
    if (!file.isOpen()) {
        return false;
    }
    Writer& out = file.out();
    out.put(wavHeader(samples.size(), rate));
    // In pieces, so that the samples are not held a second time as bytes.
    std::string bytes;
    for (size_t at = 0; at < samples.size(); at += WRITE_PIECE) {
        bytes.clear();
        const size_t end = std::min(samples.size(), at + WRITE_PIECE);
        for (size_t i = at; i < end; ++i) {
            // The cast keeps the two's-complement bits: -2 becomes 0xfffe, stored as fe ff.
            put16(bytes, static_cast<uint16_t>(samples[i]));
        }
        out.put(bytes);
    }
    // The puts are not checked one by one; commit() gives the result.
    return file.commit();
}

} // namespace velmoc
