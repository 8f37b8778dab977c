#pragma once
// The game's one random generator. The classic linear congruential sequence,
// reseeded from the game's own clock where the game asks for it. That clock
// starts from a value the platform gives each game (under the sim, from its
// seed), so a run with a seed repeats exactly.
#include <cstdint>

namespace kp {

class RandomGenerator {
public:
    // New state from a reading of the game's fine clock.
    void Reseed(uint64_t clockTicks);
    // A whole number from 0 to n - 1; 0 when n <= 0.
    int Next(int n);
    uint32_t State() const { return state_; }

private:
    uint32_t state_ = 0;
};

// The game's calls: Random(n) and the clock reseed, on the one generator.
int Random(int n);
void Randomize();

}  // namespace kp
