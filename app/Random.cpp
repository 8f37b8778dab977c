/*
 * Reseed mixes a clock reading into the 32-bit state, Next steps that state, and the free
 * functions route the game's calls to the main form's generator.
 */
#include "app/Random.h"

#include "app/MainForm.h"

namespace kp {

void RandomGenerator::Reseed(uint64_t clockTicks) {
    uint64_t z = clockTicks + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    state_ = static_cast<uint32_t>(z ^ (z >> 31));
}

int RandomGenerator::Next(int n) {
    state_ = state_ * 0x08088405u + 1u;
    // The state steps even when n <= 0, so such a call still moves the sequence on.
    if (n <= 0) return 0;
    return static_cast<int>((static_cast<uint64_t>(state_) * static_cast<uint32_t>(n)) >> 32);
}

int Random(int n) { return MainForm->Rng.Next(n); }
void Randomize() { MainForm->Rng.Reseed(MainForm->Clock.HighRes()); }

}  // namespace kp
