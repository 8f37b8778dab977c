#pragma once
// Watching a replay, one step at a time: the recorded game played into the
// ordinary game at its own pace, in whatever window the platform gives.
// Each step reads the viewer's own input, plays every recorded call due by
// then and returns at once, so the desktop loops it with a sleep between
// and a browser calls it once a frame. Nothing is written (no settings, no
// table) and nothing is sent online.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "replay/ReplayFile.h"

namespace kp {
class TMainForm;
}

namespace kp::replay {

class Player;

inline constexpr int kFastForward = 8;
inline constexpr int kEndCardMs = 5000;

// Reads a replay for watching; on failure says why in `message`, in the
// words the player sees ("Cannot play the replay NAME: ...").
std::optional<ReplayFile> ReadForWatching(const std::string& path, const std::string& name,
                                          const std::string& dataDir, std::string& message);

class ReplayWatch {
public:
    struct Options {
        // How long the end card stays before the watch is over; 0: until left.
        uint64_t endCardMs = kEndCardMs;
        // Any key or click on the end card leaves (the desktop's way); else
        // only Escape does.
        bool anyInputLeavesCard = true;
    };
    enum class Phase { Playing, EndCard, Over };

    // `name` is how the replay is called in messages (its path or address).
    ReplayWatch(Platform& platform, std::string dataDir, ReplayFile file, std::string name, Options options);
    ~ReplayWatch();
    ReplayWatch(const ReplayWatch&) = delete;
    ReplayWatch& operator=(const ReplayWatch&) = delete;

    void Step();

    // The viewer's controls: Space pauses, Right held or the fast control
    // plays eight times as fast, Escape leaves.
    void SetPaused(bool paused);
    void SetFast(bool fast) { fast_ = fast; }
    void Restart();
    void Leave();
    // Stops, without a word on the picture, once `ticks` ticks have been
    // played, so a picture of that tick can be taken (tests, tools).
    void HoldAt(uint32_t ticks) {
        holdAt_ = ticks;
        held_ = false;
    }
    bool Held() const { return held_; }
    bool Paused() const { return paused_; }
    bool Fast() const { return fast_; }

    Phase CurrentPhase() const { return phase_; }
    bool Left() const { return left_; }
    // Why the replay could not be played to its end, in the player's words;
    // the caller shows it the platform's way.
    const std::string& Failure() const { return failure_; }
    const TMainForm& Form() const;
    const Player& Playing() const;

private:
    struct Game;
    void Begin();
    void HandleEvents();
    void PlayDue();
    void Finish();
    void Fail(const std::string& message);

    Platform& platform_;
    std::string dataDir_;
    ReplayFile file_;
    std::string name_;
    Options options_;
    std::unique_ptr<Game> game_;
    Phase phase_ = Phase::Playing;
    bool paused_ = false, fast_ = false, left_ = false, held_ = false;
    std::optional<uint32_t> holdAt_;
    uint64_t playMs_ = 0;  // how far into the game the viewer is
    uint64_t lastNow_ = 0;
    uint64_t cardUntil_ = 0;
    std::string failure_;
};

}  // namespace kp::replay
