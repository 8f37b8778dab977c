#include "scores/ScoreExchange.h"

#include <utility>

#include "scores/Base32Text.h"
#include "scores/OnlineScores.h"

namespace kp {

ScoreExchange::ScoreExchange(Platform& host, std::string name, int32_t score, std::string country)
    : name_(std::move(name)), country_(std::move(country)), score_(score), session_(host.OpenHttpSession()) {
    call_ = session_->Start(HttpRequest::Get(ScoreAvailabilityUrl()));
}

bool ScoreExchange::Advance() {
    while (call_ && call_->Done()) {
        const HttpResult reply = std::exchange(call_, nullptr)->Take();
        // The submission's reply, and any failure of it, are not looked at.
        if (submitting_) break;
        // Any failure (no connection, a time-out, an HTTP error) leaves the
        // reply empty, and counts as a refusal.
        const std::string body = reply.ok ? reply.body : std::string();
        if (body.compare(0, 2, "OK") != 0) {
            unreachable_ = true;
            break;
        }
        // Everything the player or the server supplied goes into the URL only
        // as symbols of the encoding, so nothing in it can break the query.
        const std::string inf = Base32TextEncode(SubmissionData(name_, score_, ReplyFifthField(body), country_));
        submitting_ = true;
        call_ = session_->Start(HttpRequest::Get(ScoreSubmissionUrl(inf)));
    }
    return !call_;
}

}  // namespace kp
