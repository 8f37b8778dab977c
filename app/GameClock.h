#pragma once
// The game's own clock. It moves only when the message loop says time has
// passed (a frame tick of so many 10-ms periods, or a stretch without ticks),
// so the timers and the random generator's reseeds depend on nothing but the
// game's own time: whoever knows a game's start value and how long each of
// its ticks lasted reads every value again, as a verifier must.
#include <cstdint>
#include <string_view>

namespace kp {

class GameClock {
public:
    // Milliseconds of game time since the program started.
    uint64_t NowMs() const { return ms_; }
    void MoveTo(uint64_t ms) {
        if (ms > ms_) ms_ = ms;
    }

    // A new game's clock: its fine readings start from `startValue`.
    void Restart(uint64_t startValue) {
        start_ = startValue;
        origin_ = ms_;
        reads_ = 0;
    }
    // Folds outside text (a score service's challenge) into the start value,
    // so every later reading depends on it.
    void Mix(std::string_view text);

    // The fine clock the generator is reseeded from: the start value, the
    // game's elapsed milliseconds and a count of the readings, so reseeds
    // within one millisecond still differ.
    uint64_t HighRes() { return start_ + (ms_ - origin_) * 1000 + ++reads_; }

    uint64_t StartValue() const { return start_; }
    uint64_t ElapsedMs() const { return ms_ - origin_; }
    uint64_t Reads() const { return reads_; }

private:
    uint64_t ms_ = 0;
    uint64_t start_ = 0;
    uint64_t origin_ = 0;
    uint64_t reads_ = 0;
};

}  // namespace kp
