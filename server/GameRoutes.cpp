// /cgi/version.pl, the one path the game knows: its availability check, its
// submission and the table it opens in the browser, told apart by the query.
#include "replay/ServiceProtocol.h"
#include "server/Query.h"
#include "server/ServiceImpl.h"
#include "server/Submission.h"

namespace kp::scores {

namespace {

constexpr const char* kServiceName = "kelpmoor-scores";
constexpr const char* kServiceVersion = "1";

}  // namespace

// ParseQuery tells apart every kind of request on the one path, and the kind's name goes with each
// answer made here.
void ScoreService::Impl::Script(http::Request& req, http::Reply reply) {
    const Query query = ParseQuery(req.query);
    const char* kind = QueryKindName(query.kind);
    switch (query.kind) {
        case QueryKind::Availability: {
            // The body reads OK|name|version|token lifetime in seconds|token|, and the token is
            // freshly issued from the current clock for a later submission to bring back.
            http::Response res = Text(200,
                                      std::string("OK|") + kServiceName + "|" + kServiceVersion + "|" +
                                          std::to_string(kTokenLifetimeSeconds) + "|" + signer.Issue(config.clock()) +
                                          "|",
                                      kind);
            // In a header, so the body stays what every game reads.
            if (config.takesReplays) res.headers.emplace_back(protocol::kReplaysHeader, protocol::kReplaysProtocol);
            return reply(std::move(res));
        }
        case QueryKind::Submission: {
            if (req.method == http::Method::Head) {
                // A HEAD is a look, never a store.
                http::Response res = Text(405, "ERR|a submission is a GET\n", kind);
                res.headers.emplace_back("Allow", "GET");
                return reply(std::move(res));
            }
            return Submit(query.inf, std::move(reply));
        }
        case QueryKind::Table: return Page(TableQuery{}, std::move(reply), kind);
        case QueryKind::Unknown: return reply(Text(404, "Not found\n", kind));
        case QueryKind::Malformed: return reply(Text(400, "ERR|bad query\n", kind));
        case QueryKind::TooLong: return reply(Text(414, "ERR|query too long\n", kind));
    }
}

void ScoreService::Impl::Submit(const std::string& inf, http::Reply reply) {
    constexpr const char* kind = "submission";
    const ParsedSubmission parsed = ParseSubmission(inf, config.key);
    if (parsed.error != SubmissionError::None)
        return reply(Text(400, std::string("ERR|bad ") + SubmissionErrorName(parsed.error) + "\n", kind));
    const int64_t now = config.clock();
    NewScore score;
    // Check fills score.nonce and score.keepUntil from the token, and both travel to the writer
    // with the row.
    const TokenCheck check = signer.Check(parsed.submission.token, now, score.nonce, score.keepUntil);
    if (check != TokenCheck::Valid)
        return reply(Text(403, std::string("ERR|token ") + TokenCheckName(check) + "\n", kind));
    // The row is stamped with the same `now` that the token was checked against.
    score.row = {parsed.submission.name, parsed.submission.score, parsed.submission.country, now};
    // One 503 answer serves both a throw from AddAsync itself and an error the writer reports
    // later. The error text goes only to the log, never to the client.
    auto failed = [this, kind](const std::exception& e) {
        log.Line(std::string("error: storing a score failed: ") + e.what());
        return Text(503, "ERR|storage unavailable\n", kind);
    };
    try {
        // Answered from the writer's thread once the batch is committed.
        writer.AddAsync(std::move(score), [reply, failed](AddOutcome outcome, std::exception_ptr error) {
            // The exception_ptr is rethrown only to reach its message, and anything not derived
            // from std::exception is logged as an unknown error.
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    return reply(failed(e));
                } catch (...) {
                    return reply(failed(std::runtime_error("unknown error")));
                }
            }
            // A token already spent by an earlier score is refused here, even though its signature
            // checked out.
            if (outcome == AddOutcome::TokenUsed) return reply(Text(403, "ERR|token used\n", kind));
            reply(Text(200, "OK\n", kind));
        });
    } catch (const std::exception& e) {
        // AddAsync threw while taking the score, so the reply is sent from this point.
        reply(failed(e));
    }
}

}  // namespace kp::scores
