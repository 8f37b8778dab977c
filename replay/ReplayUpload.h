#pragma once
// Sends the replay of the game just played to a score service that verifies
// replays, right after that service accepted the game's score. The game
// knows nothing of it: the online layer wraps the HTTP session the game opens
// for a submission, watches its two requests go by unchanged, and posts the
// replay through the same session once the score was taken; where that
// session leaves requests running, the post runs on after the game's
// exchange is over. The exchange is described in docs/replay-upload.md.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace kp::replay {

// How the last upload that was due went.
struct UploadOutcome {
    bool attempted = false;  // the replay went out
    int status = 0;          // the reply's status; 0 when none came
    std::string error;       // why it was not sent, or not taken; empty when it was queued
    std::string url;         // where it was sent
    size_t bytes = 0;        // its size
    bool Sent() const { return attempted && error.empty(); }
};

// What the online layer keeps for the next submission: the replay of the last
// finished game (its score and the challenge it took) until a submission has
// had its chance to send it, and how the last upload went.
struct UploadBook {
    std::optional<std::string> replay;
    int32_t score = 0;
    std::optional<std::string> challenge;
    std::optional<UploadOutcome> last;
    std::function<void(const UploadOutcome&)> report;
    // The game's score as a submission goes out.
    std::function<int32_t()> gameScore;
    // Told the origin of a service that accepted a score.
    std::function<void(const std::string&)> accepted;
    // The upload under way, where the session left it running, and what its
    // outcome will say beside its answer. A later upload takes its place.
    std::unique_ptr<HttpCall> uploading;
    UploadOutcome sending;
};

// Takes the answer of the upload under way once it came: its outcome is then
// the last and is told.
void PollUpload(UploadBook& book);

// "http://HOST[:PORT]" or "https://HOST[:PORT]" of a URL, as written; empty
// when it has no scheme and host.
std::string UrlOrigin(std::string_view url);
// Every byte but letters, digits and -._~ as %XX.
std::string PercentEncoded(std::string_view text);
// Where a replay goes for the service that answered at `availabilityUrl`,
// with the challenge its game took, if any.
std::string ReplayUploadUrl(std::string_view availabilityUrl, std::string_view token,
                            const std::optional<std::string>& challenge = std::nullopt);

// Passes every request on as it is, and after an accepted submission to a
// service that announced it verifies replays, posts the waiting replay.
class UploadingSession final : public HttpSession {
public:
    UploadingSession(std::unique_ptr<HttpSession> inner, UploadBook& book);

    HttpResult Get(const std::string& url) override;
    HttpResult Post(const std::string& url, const std::string& body, const std::string& contentType) override;
    // A GET started is watched as its call is found done, so the upload
    // starts as the game picks up the submission's answer.
    std::unique_ptr<HttpCall> Start(const HttpRequest& request) override;

private:
    struct Watch;
    class WatchedCall;
    std::shared_ptr<Watch> watch_;
};

}  // namespace kp::replay
