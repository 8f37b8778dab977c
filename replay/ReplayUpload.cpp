/*
 * Wraps the game's HTTP session and watches its GET replies without changing them. The score
 * availability reply decides whether the service announced replay support and supplies the token.
 * A reply to a score submission runs AfterSubmission, which takes the waiting replay from the
 * UploadBook and either reports why it was not sent or starts a POST through the wrapped session.
 * PollUpload later collects that POST's answer and reports it. Watch is held by shared pointer, so
 * WatchedCalls that outlive the session can still report to it.
 */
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

// Sets the last outcome before telling it, so the report callback can read book.last.
void Tell(UploadBook& book, UploadOutcome outcome) {
    book.last = std::move(outcome);
    if (book.report) book.report(*book.last);
}

}  // namespace

std::string UrlOrigin(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return {};
    const size_t end = url.find_first_of("/?#", scheme + 3);
    const std::string_view origin = url.substr(0, end);
    if (origin.size() == scheme + 3) return {};
    return std::string(origin);
}

// A space becomes "%20" and byte 0xE9 becomes "%E9": the high nibble is written first, in
// upper-case hex.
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
    // The origin is taken from the availability URL; a token "a b" gives "...?p=a%20b".
    std::string url = UrlOrigin(availabilityUrl) + protocol::kReplayUploadPath + "?p=" + PercentEncoded(token);
    if (challenge) url += "&c=" + PercentEncoded(*challenge);
    return url;
}

// What the session knows of its exchange, shared with its calls, which may
// outlive it.
struct UploadingSession::Watch {
    Watch(std::unique_ptr<HttpSession> inner, UploadBook& book) : inner(std::move(inner)), book(book) {}

    // The answer to a GET of `url` went by.
    void Saw(const std::string& url, const HttpResult& reply);
    void AfterSubmission(const HttpResult& reply);

    std::unique_ptr<HttpSession> inner;
    UploadBook& book;
    // Set by each availability reply and cleared by the next submission reply, so one announcement
    // allows at most one upload.
    bool announced = false;
    std::string token, origin;
};

class UploadingSession::WatchedCall final : public HttpCall {
public:
    WatchedCall(std::shared_ptr<Watch> watch, std::string url, std::unique_ptr<HttpCall> inner)
        : watch_(std::move(watch)), url_(std::move(url)), inner_(std::move(inner)) {}

    // The inner call's reply is taken and seen once, the first time it is done; with inner_ then
    // null, later calls return true without seeing it again.
    bool Done() override {
        if (inner_ && inner_->Done()) {
            reply_ = std::exchange(inner_, nullptr)->Take();
            watch_->Saw(url_, reply_);
        }
        return !inner_;
    }
    HttpResult Take() override { return std::move(reply_); }

private:
    std::shared_ptr<Watch> watch_;
    std::string url_;
    std::unique_ptr<HttpCall> inner_;
    HttpResult reply_;
};

UploadingSession::UploadingSession(std::unique_ptr<HttpSession> inner, UploadBook& book)
    : watch_(std::make_shared<Watch>(std::move(inner), book)) {}

HttpResult UploadingSession::Get(const std::string& url) {
    HttpResult reply = watch_->inner->Get(url);
    watch_->Saw(url, reply);
    return reply;
}

// Posts pass unwatched: only GET replies are matched against the availability and submission URLs.
HttpResult UploadingSession::Post(const std::string& url, const std::string& body, const std::string& contentType) {
    return watch_->inner->Post(url, body, contentType);
}

std::unique_ptr<HttpCall> UploadingSession::Start(const HttpRequest& request) {
    std::unique_ptr<HttpCall> call = watch_->inner->Start(request);
    if (request.method != HttpRequest::Method::Get) return call;
    return std::make_unique<WatchedCall>(watch_, request.url, std::move(call));
}

void UploadingSession::Watch::Saw(const std::string& url, const HttpResult& reply) {
    // The whole availability URL is kept; ReplayUploadUrl cuts it down to its origin.
    if (url == ScoreAvailabilityUrl()) {
        // Only a reply the game goes on with counts, and the token is the
        // very field the game puts into its submission.
        announced = SaidOk(reply) && reply.Header(protocol::kReplaysHeader) == protocol::kReplaysProtocol;
        token = announced ? ReplyFifthField(reply.body) : std::string();
        origin = url;
    } else if (url.starts_with(ScoreSubmissionUrl(""))) {
        // The accepted callback runs on any OK submission reply, whether or not replays were
        // announced.
        if (SaidOk(reply) && book.accepted) book.accepted(UrlOrigin(url));
        AfterSubmission(reply);
    }
}

void UploadingSession::Watch::AfterSubmission(const HttpResult& reply) {
    // A replay waits for the one submission after its game, whatever becomes
    // of it.
    std::optional<std::string> replay = std::exchange(book.replay, std::nullopt);
    const int32_t score = book.score;
    const std::optional<std::string> challenge = std::exchange(book.challenge, std::nullopt);
    // Reading and clearing announced in one step means a second submission with no fresh
    // availability check never uploads.
    if (!std::exchange(announced, false)) return;

    UploadOutcome outcome;
    if (!SaidOk(reply)) {
        outcome.error = "the score was not accepted";
    } else if (!replay) {
        outcome.error = "no replay of this game";
    } else if (!book.gameScore || book.gameScore() != score) {
        outcome.error = "the replay is of another score";
    } else if (replay->size() > kMaxFileBytes) {
        // The limit is shown in whole KiB, rounded down.
        outcome.error = "the replay is larger than " + std::to_string(kMaxFileBytes / 1024) + " KiB";
    } else if (token.empty()) {
        outcome.error = "the service gave no token";
    } else {
        outcome.attempted = true;
        outcome.url = ReplayUploadUrl(origin, token, challenge);
        outcome.bytes = replay->size();
        // Through this very session: its cookies go with the replay.
        book.uploading = inner->Start(HttpRequest::Post(outcome.url, std::move(*replay), protocol::kReplayMediaType));
        book.sending = std::move(outcome);
        // Polled at once, so a session whose calls finish immediately reports in this same call.
        PollUpload(book);
        return;
    }
    Tell(book, std::move(outcome));
}

// Does nothing until the call is done; the answer is then merged with the outcome prepared when
// the POST started.
void PollUpload(UploadBook& book) {
    if (!book.uploading || !book.uploading->Done()) return;
    const HttpResult sent = std::exchange(book.uploading, nullptr)->Take();
    UploadOutcome outcome = std::exchange(book.sending, UploadOutcome());
    outcome.status = sent.status;
    if (!sent.ok)
        outcome.error = sent.status >= 400 ? "the service refused it (HTTP " + std::to_string(sent.status) + ")"
                                           : sent.error;
    // Sent() is true only when the POST's answer was ok, because any failure leaves an error here.
    if (!sent.ok && outcome.error.empty()) outcome.error = "no answer";
    Tell(book, std::move(outcome));
}

}  // namespace kp::replay
