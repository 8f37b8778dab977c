#pragma once
// The layer between the game and the machine that speaks to a score service
// beyond the game's own two requests (docs/replay-upload.md): as a game
// starts it asks the chosen service for a challenge and hands it to the game
// as an event when it comes; as the game ends it tells the service so, with
// the game's end hash; and after the service took a game's score it sends
// that game's replay. The game knows nothing of any of it: the challenge is
// one more input, recorded like a key.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PlatformRelay.h"
#include "replay/ReplayFile.h"
#include "replay/ReplayUpload.h"

namespace kp::replay {

class OnlineLayer final : public PlatformRelay {
public:
    // Requests beside the game's own either wait on a thread of their own
    // (the desktop game, which must never stall a tick for them), run at once
    // (the headless driver, whose runs must repeat exactly), or are started
    // and their answers picked up as the game asks for events (a web page,
    // which has no threads and may never wait).
    enum class Requests { InBackground, AtOnce, Polled };

    OnlineLayer(Platform& inner, Requests requests) : PlatformRelay(inner), requests_(requests) {}
    ~OnlineLayer() override;

    // Where to ask for challenges ("http://HOST[:PORT]"); empty asks nobody.
    void SetChallengeOrigin(std::string origin) { challengeOrigin_ = std::move(origin); }
    // The game's score, read when a submission goes out.
    void SetScoreSource(std::function<int32_t()> score) { book_.gameScore = std::move(score); }
    // Told the origin of every service that accepted a score.
    void SetAcceptedWatch(std::function<void(const std::string&)> watch) { book_.accepted = std::move(watch); }

    // A game started being recorded: a challenge is asked for it.
    void GameStarted();
    // Its record closed: the service that challenged it is told.
    void GameEnded(const ReplayFile& file);

    // The encoded replay of the game that just ended and its score; it waits
    // for the next submission, and only for that one.
    void SetLastReplay(std::string bytes, int32_t score);
    // A replay is being watched: the waiting one is not sent.
    void ForgetReplay() { book_.replay.reset(); }
    // How the last upload that was due went; none while no service that
    // verifies replays has taken a score.
    const std::optional<UploadOutcome>& LastUpload() const { return book_.last; }
    // Told every outcome as it comes.
    void SetUploadReport(std::function<void(const UploadOutcome&)> report) { book_.report = std::move(report); }

    std::optional<Event> NextEvent() override;
    std::unique_ptr<HttpSession> OpenHttpSession() override;

private:
    struct Pending;
    // Makes `request` as this layer's requests run.
    void Launch(const std::shared_ptr<Pending>& pending, HttpRequest request);

    Requests requests_;
    std::string challengeOrigin_;
    UploadBook book_;
    // The challenge asked for the game in progress, until it is handed over.
    std::shared_ptr<Pending> asked_;
    uint64_t askedAtMs_ = 0;
    // The challenge the game in progress took, and that of the last game ended.
    std::optional<std::string> taken_, lastGames_;
    // Polled requests whose answers have not come yet.
    std::vector<std::shared_ptr<Pending>> underWay_;
};

// The challenge an answer to the challenge request holds ("OK|CHALLENGE"),
// or none when it holds none.
std::optional<std::string> ChallengeOf(const HttpResult& reply);

}  // namespace kp::replay
