// Random scores for the driver's tests: clean ones (notes, rests, volumes,
// tones and envelopes, a loop point) and ones that use every command the
// byte-code has, on the built-in channels and every expansion chip.
#pragma once

#include <random>
#include <string>

namespace velmoc::drivertest {

enum class ScoreKind { CLEAN, EVERY_COMMAND };

class ScoreGenerator {
  public:
    explicit ScoreGenerator(unsigned seed) : random_(seed) {}
    // A score that names the sample file `sample` (a .dmc beside it).
    std::string score(ScoreKind kind, const std::string& sample);

  private:
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    int between(int low, int high) { return low + pick(high - low + 1); }
    std::string sequence(int length, int low, int high, bool loop);
    std::string definitions(ScoreKind kind, const std::string& sample);
    std::string track(char letter, ScoreKind kind);
    std::string note();
    std::string command(char letter, ScoreKind kind);
    std::string passage(char letter, ScoreKind kind, int items);

    std::mt19937 random_;
    bool fds_ = false, namco_ = false, vrc6_ = false, vrc7_ = false, fme7_ = false, mmc5_ = false;
    int namco_channels_ = 0;
};

} // namespace velmoc::drivertest
