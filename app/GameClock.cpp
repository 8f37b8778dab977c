/*
 * Folds text byte by byte into the start value with xor-and-multiply steps, then mixes the result
 * again.
 */
#include "app/GameClock.h"

namespace kp {

void GameClock::Mix(std::string_view text) {
    uint64_t h = start_ ^ 0x6a09e667f3bcc909ull;
    for (const char c : text) {
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001b3ull;
    }
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    start_ = h ^ (h >> 31);
}

}  // namespace kp
