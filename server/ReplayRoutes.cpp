// Replays: the game's upload after an accepted submission, and the verified
// ones served for watching.
#include <cctype>

#include "replay/ServiceProtocol.h"
#include "server/ClientAddress.h"
#include "server/Query.h"
#include "server/ServiceImpl.h"

namespace kp::scores {

// Checks an upload's query in three steps, each with its own status, text and counted reason when
// it fails: the query must parse (400), the token must be valid (403), and a challenge, when one
// is sent, must carry a good signature (403). Only a claim that passes all three gets the token's
// nonce, so callers read an empty nonce as a refusal.
ScoreService::Impl::UploadClaim ScoreService::Impl::ClaimOfUpload(std::string_view rawQuery) {
    UploadClaim claim;
    const std::optional<UploadQuery> query = ParseUploadQuery(rawQuery);
    if (!query) {
        claim.status = 400;
        claim.refusal = "ERR|bad query\n";
        claim.why = UploadRefusal::BadQuery;
        return claim;
    }
    std::string nonce;
    int64_t keepUntil = 0;
    const TokenCheck check =
        signer.Check(query->token, config.clock(), nonce, keepUntil, kTokenLifetimeSeconds + kUploadGraceSeconds);
    if (check != TokenCheck::Valid) {
        claim.status = 403;
        claim.refusal = std::string("ERR|token ") + TokenCheckName(check) + "\n";
        claim.why = UploadRefusal::BadToken;
        return claim;
    }
    if (!query->challenge.empty()) {
        // Only its signature is looked at here: how old it is counts
        // against the game's end report, and whether it is spent against
        // the database.
        int64_t issuedMs = 0;
        const ChallengeCheck signature = challenges.Check(query->challenge, issuedMs);
        if (signature != ChallengeCheck::Valid) {
            claim.status = 403;
            claim.refusal = std::string("ERR|challenge ") + ChallengeCheckName(signature) + "\n";
            claim.why = UploadRefusal::BadChallenge;
            return claim;
        }
    }
    claim.nonce = std::move(nonce);
    claim.challenge = query->challenge;
    return claim;
}

void ScoreService::Impl::Upload(http::Request& req, http::Reply reply) {
    constexpr const char* kind = "upload";
    UploadClaim claim = ClaimOfUpload(req.query);
    // An empty nonce is the only sign that ClaimOfUpload refused; the status, text and reason all
    // come from the claim.
    if (claim.nonce.empty()) {
        CountRefusedUpload(claim.why);
        return reply(Text(claim.status, claim.refusal, kind));
    }
    // The media type, whatever parameters follow it, in any case.
    std::string type(req.Header("Content-Type").substr(0, req.Header("Content-Type").find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    // With the parameters cut and trailing blanks trimmed, the type is lowercased:
    // "Application/Octet-Stream ; x=1" becomes "application/octet-stream" and is accepted.
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the replay media type or generic binary is taken; any other type, an empty one
    // included, gets 415.
    if (type != protocol::kReplayMediaType && type != "application/octet-stream") {
        CountRefusedUpload(UploadRefusal::ContentType);
        return reply(Text(415, std::string("ERR|a replay is ") + protocol::kReplayMediaType + "\n", kind));
    }
    // The queue knows a client by a keyed name of its address (its /64 for
    // IPv6), never by the address.
    const auto keys = ClientKeysOf(req.clientAddress);
    // With client keys, the tag is made from keys->Share(); without them, from the address string
    // as it stands.
    const std::string client = signer.Tag(keys ? keys->Share() : std::string(req.clientAddress));
    // Nothing of the replay is looked at here: it is read only by a
    // verifier, in a process of its own.
    OffLoop(std::move(reply), kind,
            [this, nonce = std::move(claim.nonce), challenge = std::move(claim.challenge), client,
             body = std::move(req.body)] {
        // The store picks the outcome using the queue's overall limit and the per-client limit,
        // counted against the tagged client, not the address.
        const UploadResult result = store.AddReplay(nonce, body, client, config.clock(),
                                                    {config.queueLimit, config.queuePerAddress}, challenge);
        const auto refuse = [&](UploadRefusal why, int status, const std::string& text) {
            CountRefusedUpload(why);
            http::Response res = Text(status, "ERR|" + text + "\n");
            // Only the two queue-full answers ask the client to retry after 60 seconds; the 404
            // and 409 answers carry no Retry-After.
            if (status == 429 || status == 503) res.headers.emplace_back("Retry-After", "60");
            return res;
        };
        switch (result.outcome) {
            case UploadOutcome::Queued:
                // A verifier pool exists only when the configured verifier count is above zero;
                // when it does, it is woken for the new replay.
                if (verifiers) verifiers->Wake();
                return Text(202, "OK|queued|" + std::to_string(result.replayId) + "\n");
            case UploadOutcome::NoSubmission:
                return refuse(UploadRefusal::NoSubmission, 404, "no accepted submission for this token");
            case UploadOutcome::AlreadySent:
                return refuse(UploadRefusal::AlreadySent, 409, "a replay was sent for this token already");
            case UploadOutcome::TooManyUploads:
                return refuse(UploadRefusal::TooManyUploads, 409,
                              std::to_string(kMaxUploadsPerToken) + " replays were sent for this token already");
            case UploadOutcome::ClientQueueFull:
                return refuse(UploadRefusal::AddressQueueFull, 429,
                              "too many replays from this address wait for verification");
            case UploadOutcome::QueueFull:
                return refuse(UploadRefusal::QueueFull, 503, "the verification queue is full");
            case UploadOutcome::ChallengeSpent:
                return refuse(UploadRefusal::ChallengeSpent, 409, "challenge spent");
        }
        // Reached only by an outcome value outside the cases listed above.
        return Text(500, "ERR|internal error\n");
    });
}

// The oversized upload is counted first, even when its query is bad. Only a query whose token is
// valid leads to a reason being stored against that nonce, on the work queue; a store failure
// there is logged, and nothing is sent back from here.
void ScoreService::Impl::UploadTooLarge(std::string_view query) {
    CountRefusedUpload(UploadRefusal::TooLarge);
    const UploadClaim claim = ClaimOfUpload(query);
    if (claim.nonce.empty()) return;
    const std::string nonce = claim.nonce;
    // The score says why it never shows, until a replay of the right size
    // comes for it.
    work.Post([this, nonce] {
        try {
            store.RefuseUpload(nonce,
                               "the replay is over the " + std::to_string(protocol::kMaxReplayBytes / 1024) + " KiB cap");
        } catch (const std::exception& e) {
            log.Line(std::string("error: ") + e.what());
        }
    });
}

// Takes only a positive decimal written without a leading zero and at most 15 digits:
// "/replays/42" gives 42, while "/replays/042", "/replays/0", "/replays/" and "/replays/4x" give
// nothing. Fifteen digits stay far below the int64 maximum, so stoll cannot overflow here.
std::optional<int64_t> ScoreService::Impl::ReplayIdIn(std::string_view path, std::string_view prefix) {
    if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view id = path.substr(prefix.size());
    if (id.empty() || id.size() > 15 || id.front() == '0' || id.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoll(std::string(id));
}

void ScoreService::Impl::ServeReplay(http::Request& req, http::Reply reply) {
    constexpr const char* kind = "replay";
    const std::optional<int64_t> id = ReplayIdIn(req.path, "/replays/");
    // A request with any query is answered 404, even when its id is good.
    if (!req.query.empty() || !id) return reply(Text(404, "Not found\n", kind));
    OffLoop(std::move(reply), kind, [this, replayId = *id] {
        const std::optional<ServedReplay> found = store.Replay(replayId);
        if (!found) return Text(404, "Not found\n");
        http::Response res = Text(200, found->body);
        res.contentType = protocol::kReplayMediaType;
        // Only characters that isalnum accepts reach the header, so quotes, slashes and spaces
        // cannot break the quoted file name: "Ann O'Neil" becomes "AnnONeil".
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
