#pragma once
// Plays a replay into a game: puts the game where the recorded one started,
// then makes the recorded calls one by one while the replay layer answers
// the game's reads from the input stream. The form and the message loop are
// the ordinary ones; only the input is the replay's.
#include <optional>
#include <string>

#include "app/Runner.h"
#include "replay/ReplayFile.h"
#include "replay/ReplayPlatform.h"

namespace kp::replay {

// Brings up a form for watching or checking a replay: the window and the
// menu as a start makes them, but without reading or writing Config.cfg (a
// replay brings its own values, and playing one leaves no trace).
void StartForPlayback(Platform& host, TMainForm& form, Runner& runner);

class Player {
public:
    // The form must have been started (its window shown, the menu up).
    Player(TMainForm& form, Runner& runner, ReplayPlatform& layer, const ReplayFile& file);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Starts the recorded game. False when it could not (see Failure()).
    bool Begin();
    // Makes the next recorded call; false at the end or on a fault.
    bool Step();
    bool Done() const { return done_; }
    const std::string& Failure() const { return failure_; }

    // The next call is a tick, and of how many periods (for pacing a viewer).
    std::optional<int> NextTickElapsed() const;

    uint32_t Ticks() const { return ticks_; }
    uint64_t GameMs() const { return gameMs_; }
    // 1-based number of the first checkpoint whose hash differed, if any.
    std::optional<uint32_t> FirstDiff() const { return firstDiff_; }
    // After the end: the hash of the game's state.
    uint64_t EndHash() const { return endHash_; }

private:
    void Fail(const std::string& why);
    void Finish();

    TMainForm& form_;
    Runner& runner_;
    ReplayPlatform& layer_;
    const ReplayFile& file_;
    StreamReader reader_;
    bool done_ = false;
    std::string failure_;
    uint32_t ticks_ = 0;
    uint64_t gameMs_ = 0;
    std::optional<uint32_t> firstDiff_;
    uint64_t endHash_ = 0;
};

}  // namespace kp::replay
