#include "replay/ReplayUpload.h"

#include <utility>

#include "replay/ReplayFile.h"
#include "replay/ServiceProtocol.h"
#include "scores/OnlineScores.h"

namespace kp::replay {

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The reply the game itself takes for a yes: status 200 and a body that
// begins with OK.
bool SaidOk(const HttpResult& reply) { return reply.ok && reply.status == 200 && reply.body.starts_with("OK"); }

}  // namespace

std::string UrlOrigin(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return {};
    const size_t end = url.find_first_of("/?#", scheme + 3);
    const std::string_view origin = url.substr(0, end);
    if (origin.size() == scheme + 3) return {};
    return std::string(origin);
}

std::string PercentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string ReplayUploadUrl(std::string_view availabilityUrl, std::string_view token,
                            const std::optional<std::string>& challenge) {
    std::string url = UrlOrigin(availabilityUrl) + protocol::kReplayUploadPath + "?p=" + PercentEncoded(token);
    if (challenge) url += "&c=" + PercentEncoded(*challenge);
    return url;
}

HttpResult UploadingSession::Get(const std::string& url) {
    HttpResult reply = inner_->Get(url);
    if (url == ScoreAvailabilityUrl()) {
        // Only a reply the game goes on with counts, and the token is the
        // very field the game puts into its submission.
        announced_ = SaidOk(reply) && reply.Header(protocol::kReplaysHeader) == protocol::kReplaysProtocol;
        token_ = announced_ ? ReplyFifthField(reply.body) : std::string();
        origin_ = url;
    } else if (url.starts_with(ScoreSubmissionUrl(""))) {
        if (SaidOk(reply) && book_.accepted) book_.accepted(UrlOrigin(url));
        AfterSubmission(reply);
    }
    return reply;
}

void UploadingSession::AfterSubmission(const HttpResult& reply) {
    // A replay waits for the one submission after its game, whatever becomes
    // of it.
    std::optional<std::string> replay = std::exchange(book_.replay, std::nullopt);
    const int32_t score = book_.score;
    const std::optional<std::string> challenge = std::exchange(book_.challenge, std::nullopt);
    if (!std::exchange(announced_, false)) return;

    UploadOutcome outcome;
    if (!SaidOk(reply)) {
        outcome.error = "the score was not accepted";
    } else if (!replay) {
        outcome.error = "no replay of this game";
    } else if (!book_.gameScore || book_.gameScore() != score) {
        outcome.error = "the replay is of another score";
    } else if (replay->size() > kMaxFileBytes) {
        outcome.error = "the replay is larger than " + std::to_string(kMaxFileBytes / 1024) + " KiB";
    } else if (token_.empty()) {
        outcome.error = "the service gave no token";
    } else {
        outcome.attempted = true;
        outcome.url = ReplayUploadUrl(origin_, token_, challenge);
        outcome.bytes = replay->size();
        const HttpResult sent = inner_->Post(outcome.url, *replay, protocol::kReplayMediaType);
        outcome.status = sent.status;
        if (!sent.ok)
            outcome.error = sent.status >= 400 ? "the service refused it (HTTP " + std::to_string(sent.status) + ")"
                                               : sent.error;
        if (!sent.ok && outcome.error.empty()) outcome.error = "no answer";
    }
    book_.last = outcome;
    if (book_.report) book_.report(outcome);
}

}  // namespace kp::replay
