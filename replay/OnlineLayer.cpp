#include "replay/OnlineLayer.h"

#include <thread>

#include "replay/GameState.h"
#include "replay/ServiceProtocol.h"

namespace kp::replay {

namespace {

// A challenge that comes later than this is left unused: the game stays
// unchallenged rather than taking one the verifier would refuse.
constexpr uint64_t kChallengeWaitMs = 5000;

}  // namespace

struct OnlineLayer::Pending {
    std::atomic<bool> done{false};
    HttpResult result;
};

std::optional<std::string> ChallengeOf(const HttpResult& reply) {
    if (!reply.ok || reply.status != 200 || !reply.body.starts_with("OK|")) return std::nullopt;
    std::string text = reply.body.substr(3);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!protocol::IsChallengeText(text)) return std::nullopt;
    return text;
}

OnlineLayer::~OnlineLayer() = default;

void OnlineLayer::Launch(const std::shared_ptr<Pending>& pending, std::function<HttpResult(HttpSession&)> job) {
    std::shared_ptr<HttpSession> session = inner_.OpenHttpSession();
    if (requests_ == Requests::AtOnce) {
        pending->result = job(*session);
        pending->done = true;
        return;
    }
    // Detached: a service that never answers costs its own thread until the
    // client's time-outs end it, never the game's.
    std::thread([pending, session, job = std::move(job)] {
        pending->result = job(*session);
        pending->done = true;
    }).detach();
}

void OnlineLayer::GameStarted() {
    taken_.reset();
    asked_.reset();
    if (challengeOrigin_.empty()) return;
    asked_ = std::make_shared<Pending>();
    askedAtMs_ = inner_.NowMs();
    const std::string url = challengeOrigin_ + protocol::kChallengePath;
    Launch(asked_, [url](HttpSession& s) { return s.Get(url); });
}

std::optional<Event> OnlineLayer::NextEvent() {
    if (asked_ && asked_->done) {
        const std::shared_ptr<Pending> answer = std::exchange(asked_, nullptr);
        if (inner_.NowMs() <= askedAtMs_ + kChallengeWaitMs) {
            if (std::optional<std::string> challenge = ChallengeOf(answer->result)) {
                taken_ = challenge;
                return ev::Challenge::Of(*challenge);
            }
        }
    }
    return inner_.NextEvent();
}

void OnlineLayer::GameEnded(const ReplayFile& file) {
    asked_.reset();
    lastGames_ = std::exchange(taken_, std::nullopt);
    if (!lastGames_ || challengeOrigin_.empty()) return;
    const std::string url = challengeOrigin_ + protocol::kGameEndPath + "?c=" + *lastGames_ +
                            "&hash=" + HashText(file.end.endHash);
    Launch(std::make_shared<Pending>(), [url](HttpSession& s) { return s.Post(url, "", "text/plain"); });
}

void OnlineLayer::SetLastReplay(std::string bytes, int32_t score) {
    book_.replay = std::move(bytes);
    book_.score = score;
    book_.challenge = lastGames_;
}

std::unique_ptr<HttpSession> OnlineLayer::OpenHttpSession() {
    return std::make_unique<UploadingSession>(inner_.OpenHttpSession(), book_);
}

}  // namespace kp::replay
