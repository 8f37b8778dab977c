/*
 * Drives the challenge exchange around each recorded game. GameStarted asks the origin for a
 * challenge. NextEvent hands a timely, well-formed answer to the game as a Challenge event ahead
 * of the platform's events, and GameEnded reports the end hash under the challenge taken. Every
 * request goes through Launch, which blocks, polls or detaches a thread as requests_ says, filling
 * a shared Pending. SetLastReplay reads lastGames_, so it must follow GameEnded.
 */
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

// done is atomic because in InBackground mode a detached thread stores the result and then sets it
// while the game's thread reads it.
struct OnlineLayer::Pending {
    std::atomic<bool> done{false};
    HttpResult result;
    std::unique_ptr<HttpCall> call;  // polled: the request under way

    bool Ready() {
        if (call && call->Done()) {
            result = std::exchange(call, nullptr)->Take();
            done = true;
        }
        return done;
    }
};

std::optional<std::string> ChallengeOf(const HttpResult& reply) {
    if (!reply.ok || reply.status != 200 || !reply.body.starts_with("OK|")) return std::nullopt;
    std::string text = reply.body.substr(3);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!protocol::IsChallengeText(text)) return std::nullopt;
    return text;
}

OnlineLayer::~OnlineLayer() = default;

void OnlineLayer::Launch(const std::shared_ptr<Pending>& pending, HttpRequest request) {
    std::shared_ptr<HttpSession> session = inner_.OpenHttpSession();
    switch (requests_) {
        case Requests::AtOnce:
            pending->result = session->Make(request);
            pending->done = true;
            return;
        case Requests::Polled:
            pending->call = session->Start(request);
            // A polled request not yet done stays in underWay_, which NextEvent polls, so dropping
            // asked_ meanwhile does not lose it.
            if (!pending->Ready()) underWay_.push_back(pending);
            return;
        case Requests::InBackground:
            // Detached: a service that never answers costs its own thread
            // until the client's time-outs end it, never the game's.
            std::thread([pending, session, request = std::move(request)] {
                pending->result = session->Make(request);
                pending->done = true;
            }).detach();
            return;
    }
}

void OnlineLayer::GameStarted() {
    taken_.reset();
    asked_.reset();
    if (challengeOrigin_.empty()) return;
    asked_ = std::make_shared<Pending>();
    askedAtMs_ = inner_.NowMs();
    Launch(asked_, HttpRequest::Get(challengeOrigin_ + protocol::kChallengePath));
}

std::optional<Event> OnlineLayer::NextEvent() {
    std::erase_if(underWay_, [](const std::shared_ptr<Pending>& p) { return p->Ready(); });
    PollUpload(book_);
    // The deadline is checked when the answer is noticed; asked_ is cleared either way, so a late
    // or malformed answer leaves the game unchallenged.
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
    Launch(std::make_shared<Pending>(), HttpRequest::Post(url, "", "text/plain"));
}

void OnlineLayer::SetLastReplay(std::string bytes, int32_t score) {
    book_.replay = std::move(bytes);
    book_.score = score;
    // Takes the challenge GameEnded moved into lastGames_.
    book_.challenge = lastGames_;
}

std::unique_ptr<HttpSession> OnlineLayer::OpenHttpSession() {
    return std::make_unique<UploadingSession>(inner_.OpenHttpSession(), book_);
}

}  // namespace kp::replay
