#include "play/namco106.h"

namespace velmoc {
namespace {

constexpr int64_t SERVICE_CYCLES = 15;

} // namespace

Namco106::Namco106(BandLimitedBuffer& buffer, double gain) : out_(buffer), gain_(gain) {
    reset();
}

void Namco106::reset() {
    ram_.fill(0);
    address_ = 0;
    increment_ = false;
    next_ = SERVICE_CYCLES;
    value_.fill(0);
    out_.clear();
}

// Channel k (0-7, the registers at $40 + 8k) steps its 24-bit phase by its
// 18-bit frequency within its wave and reads the sample there.
void Namco106::update(int k) {
    uint8_t* r = &ram_[0x40 + 8 * k];
    const uint32_t freq = r[0] | r[2] << 8 | (r[4] & 3) << 16;
    const uint32_t length = 256 - (r[4] & 0xFC);
    uint32_t phase = r[1] | r[3] << 8 | r[5] << 16;
    phase = (phase + freq) % (length << 16);
    r[1] = phase & 0xFF;
    r[3] = (phase >> 8) & 0xFF;
    r[5] = (phase >> 16) & 0xFF;
    const uint32_t index = ((phase >> 16) + r[6]) & 0xFF;
    const int sample = (ram_[index >> 1] >> ((index & 1) * 4)) & 15;
    value_[k] = (sample - 8) * (r[7] & 15);
}

float Namco106::level() const {
    const int n = channels();
    int sum = 0;
    for (int k = 8 - n; k < 8; ++k) {
        sum += value_[k];
    }
    return static_cast<float>(gain_ * sum / n);
}

// Each channel is serviced once in every round of 15 x N cycles. As the
// channels are averaged rather than switched, a round's services are made at
// its start together, with one step of the output.
void Namco106::run(int64_t until) {
    while (next_ < until) {
        const int n = channels();
        for (int k = 8 - n; k < 8; ++k) {
            update(k);
        }
        out_.set(next_, level());
        next_ += SERVICE_CYCLES * n;
    }
}

void Namco106::write(int64_t now, uint16_t address, uint8_t value) {
    if (address == 0xF800) {
        address_ = value & 0x7F;
        increment_ = (value & 0x80) != 0;
    } else if (address == 0x4800) {
        ram_[address_] = value;
        if (increment_) {
            address_ = (address_ + 1) & 0x7F;
        }
        out_.set(now, level());
    }
}

} // namespace velmoc
