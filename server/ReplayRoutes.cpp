// Replays: the game's upload after an accepted submission, and the verified
// ones served for watching.
#include <cctype>

#include "server/Query.h"
#include "server/ServiceImpl.h"

namespace kp::scores {

std::string ScoreService::Impl::UploadNonce(std::string_view rawQuery, std::string& refusal) {
    const std::string token = ParseUploadQuery(rawQuery);
    if (token.empty()) {
        refusal = "ERR|bad query\n";
        return {};
    }
    std::string nonce;
    int64_t keepUntil = 0;
    const TokenCheck check =
        signer.Check(token, config.clock(), nonce, keepUntil, kTokenLifetimeSeconds + kUploadGraceSeconds);
    if (check != TokenCheck::Valid) refusal = std::string("ERR|token ") + TokenCheckName(check) + "\n";
    return check == TokenCheck::Valid ? nonce : std::string();
}

void ScoreService::Impl::Upload(http::Request& req, http::Reply reply) {
    constexpr const char* kind = "upload";
    std::string refusal;
    const std::string nonce = UploadNonce(req.query, refusal);
    if (nonce.empty()) return reply(Text(refusal.find("token") != std::string::npos ? 403 : 400, refusal, kind));
    // The media type, whatever parameters follow it, in any case.
    std::string type(req.Header("Content-Type").substr(0, req.Header("Content-Type").find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (type != "application/x-kelpmoor-replay" && type != "application/octet-stream")
        return reply(Text(415, "ERR|a replay is application/x-kelpmoor-replay\n", kind));
    // Nothing of the replay is looked at here: it is read only by a
    // verifier, in a process of its own.
    OffLoop(std::move(reply), kind, [this, nonce, body = std::move(req.body)] {
        const int64_t now = config.clock();
        const UploadResult result = store.AddReplay(nonce, body, now, config.queueLimit);
        const auto refuse = [&](int status, const std::string& why) {
            store.RecordRefusedUpload(nonce, static_cast<int64_t>(body.size()), why, now, false);
            return Text(status, "ERR|" + why + "\n");
        };
        switch (result.outcome) {
            case UploadOutcome::Queued:
                if (verifiers) verifiers->Wake();
                return Text(202, "OK|queued|" + std::to_string(result.replayId) + "\n");
            case UploadOutcome::NoSubmission: return refuse(404, "no accepted submission for this token");
            case UploadOutcome::AlreadySent: return refuse(409, "a replay was sent for this token already");
            case UploadOutcome::QueueFull: {
                http::Response res = refuse(503, "the verification queue is full");
                res.headers.emplace_back("Retry-After", "60");
                return res;
            }
        }
        return Text(500, "ERR|internal error\n");
    });
}

void ScoreService::Impl::UploadTooLarge(std::string_view query) {
    std::string refusal;
    const std::string nonce = UploadNonce(query, refusal);
    if (nonce.empty()) return;
    // Kept, so the player's score says why it never shows.
    work.Post([this, nonce] {
        try {
            store.RecordRefusedUpload(nonce, -1,
                                      "the replay is over the " + std::to_string(kMaxReplayBytes / 1024) + " KiB cap",
                                      config.clock(), true);
        } catch (const std::exception& e) {
            log.Line(std::string("error: ") + e.what());
        }
    });
}

void ScoreService::Impl::ServeReplay(http::Request& req, http::Reply reply) {
    constexpr const char* kind = "replay";
    const std::string_view id = req.path.substr(std::string_view("/replays/").size());
    if (!req.query.empty() || id.empty() || id.size() > 15 || id.front() == '0' ||
        id.find_first_not_of("0123456789") != std::string_view::npos)
        return reply(Text(404, "Not found\n", kind));
    OffLoop(std::move(reply), kind, [this, replayId = std::stoll(std::string(id))] {
        const std::optional<ServedReplay> found = store.Replay(replayId);
        if (!found) return Text(404, "Not found\n");
        http::Response res = Text(200, found->body);
        res.contentType = "application/x-kelpmoor-replay";
        std::string name;
        for (char c : found->name)
            if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
        res.headers.emplace_back("Content-Disposition", "attachment; filename=\"kelpmoor-raid_" +
                                                             UtcDate(found->created) + "_" + name + "_score-" +
                                                             std::to_string(found->score) + ".kpreplay\"");
        // A verified replay never changes.
        res.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
        return res;
    });
}

}  // namespace kp::scores
