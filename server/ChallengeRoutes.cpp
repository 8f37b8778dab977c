// The game's challenge, asked for as a game starts, and its end report, sent
// as the game ends: together they tie a replay to a time and to this
// service, so that a verified score is one played here, when it says.
#include "server/Query.h"
#include "server/ServiceImpl.h"

namespace kp::scores {

void ScoreService::Impl::GiveChallenge(http::Request& req, http::Reply reply) {
    constexpr const char* kind = "challenge";
    if (!req.query.empty()) return reply(Text(400, "ERR|bad query\n", kind));
    // Signed, not stored: a flood of requests costs no database work.
    http::Response res = Text(200, "OK|" + challenges.Mint(config.clockMs()) + "\n", kind);
    // Each game its own: no cache may hand one to two games.
    res.headers.emplace_back("Cache-Control", "no-store");
    reply(std::move(res));
}

void ScoreService::Impl::GameEnd(http::Request& req, http::Reply reply) {
    constexpr const char* kind = "game-end";
    const std::optional<GameEndQuery> query = ParseGameEndQuery(req.query);
    if (!query) return reply(Text(400, "ERR|bad query\n", kind));
    // The game sends no body; the route refuses one over a few bytes (413)
    // before it is read, and what little a client adds is not looked at.
    EndReport report;
    const ChallengeCheck signature = challenges.Check(query->challenge, report.issuedMs);
    if (signature != ChallengeCheck::Valid)
        return reply(Text(403, std::string("ERR|challenge ") + ChallengeCheckName(signature) + "\n", kind));
    report.receivedMs = config.clockMs();
    if (report.issuedMs > report.receivedMs + kChallengeClockSkewMs)
        return reply(Text(403, "ERR|challenge from the future\n", kind));
    // No game lasts longer: a report for an older challenge is not of a
    // game that took it, and the report table is cleared of such.
    if (report.receivedMs - report.issuedMs > kEndReportMaxAgeMs)
        return reply(Text(403, "ERR|challenge expired\n", kind));
    report.challenge = query->challenge;
    report.hash = query->hash;
    OffLoop(std::move(reply), kind, [this, report = std::move(report)] {
        // The first report of each hash counts, so a stranger's wrong hash
        // cannot shut out the player's own; a repeat is answered alike, so
        // the answer tells nobody whether a challenge was reported before.
        store.AddEndReport(report);
        return Text(202, "OK|noted\n");
    });
}

}  // namespace kp::scores
