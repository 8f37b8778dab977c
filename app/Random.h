#pragma once
// The game's one random generator. The classic linear congruential sequence,
// reseeded from the platform's clock where the game asks for it; under the sim
// the clock is virtual and a seed fixes the run, so every run repeats exactly.
#include <cstdint>

namespace kp {

class RandomGenerator {
public:
    void SetBaseSeed(uint64_t seed) { base_ = seed; state_ = static_cast<uint32_t>(seed); }
    // New state from the base seed and a clock reading.
    void Reseed(uint64_t clockTicks);
    // A whole number from 0 to n - 1; 0 when n <= 0.
    int Next(int n);
    uint32_t State() const { return state_; }
    uint64_t BaseSeed() const { return base_; }
    // Puts the generator back where it stood.
    void Restore(uint64_t base, uint32_t state) { base_ = base; state_ = state; }

private:
    uint64_t base_ = 0;
    uint32_t state_ = 0;
};

// The game's calls: Random(n) and the clock reseed, on the one generator.
int Random(int n);
void Randomize();

}  // namespace kp
