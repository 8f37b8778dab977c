#pragma once
// Plays a replay into a game: starts a game as a fresh one starts, with only
// the player's surroundings taken from the replay, then makes the recorded
// calls one by one while the replay layer answers the game's reads from the
// input stream. The clock, the timers and every random draw follow from
// that; nothing the game computes is taken from the file. The form and the
// message loop are the ordinary ones; only the input is the replay's.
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

// What a real machine's time may look like, and what it may not.
// A tick longer than this is no machine running the game, but one stopped.
inline constexpr int kMaxTickPeriods = 50;
// Late ticks (two periods or more): a busy machine has some; a game made of
// them was chosen, not played. So many, and one in ten of the ticks beyond.
inline constexpr uint32_t kLateTicksAllowed = 200;
inline constexpr uint32_t kLateTicksPerTen = 1;
// Times the game may lose the focus.
inline constexpr uint32_t kMaxFocusLosses = 20;

class Player {
public:
    // Why a replay stopped short.
    enum class Fault { None, Start, Time, Challenge, Desync, Limits };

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
    Fault FailureKind() const { return fault_; }

    // The next call is a tick, and of how many periods (for pacing a viewer).
    std::optional<int> NextTickElapsed() const;

    uint32_t Ticks() const { return ticks_; }
    uint64_t GameMs() const { return gameMs_; }
    uint32_t LateTicks() const { return lateTicks_; }
    uint32_t FocusLosses() const { return focusLosses_; }
    uint64_t PassedMs() const { return passedMs_; }  // time without ticks
    // The service's challenge the game took, the tick it came on and the
    // game's time then; none when the game was not challenged.
    const std::optional<std::string>& Challenge() const { return challenge_; }
    uint32_t ChallengeTick() const { return challengeTick_; }
    uint64_t ChallengeMs() const { return challengeMs_; }
    // 1-based number of the first checkpoint whose hash differed, if any.
    std::optional<uint32_t> FirstDiff() const { return firstDiff_; }
    // After the end: the hash of the game's state.
    uint64_t EndHash() const { return endHash_; }

private:
    void Fail(Fault fault, const std::string& why);
    // Refuses what no real machine's time looks like; false when it did.
    bool TimeIsPlausible(const Call& call);
    void Finish();

    TMainForm& form_;
    Runner& runner_;
    ReplayPlatform& layer_;
    const ReplayFile& file_;
    StreamReader reader_;
    bool done_ = false;
    std::string failure_;
    Fault fault_ = Fault::None;
    uint32_t ticks_ = 0;
    uint64_t gameMs_ = 0;
    uint32_t lateTicks_ = 0;
    uint32_t focusLosses_ = 0;
    uint64_t passedMs_ = 0;
    std::optional<std::string> challenge_;
    uint32_t challengeTick_ = 0;
    uint64_t challengeMs_ = 0;
    std::optional<uint32_t> firstDiff_;
    uint64_t endHash_ = 0;
};

}  // namespace kp::replay
