#pragma once
// The inside of ScoreService, shared by the files that each do one of its
// jobs:
//   ScoreService.cpp    the listeners, the route table, answering off the loop
//   GameRoutes.cpp      /cgi/version.pl: the game's availability check,
//                       submission and table link
//   ChallengeRoutes.cpp the game's challenge and its end report
//   ReplayRoutes.cpp    replay uploads and verified replays
//   TableRoutes.cpp     the table page, the JSON table and the page's pictures
//   WebRoutes.cpp       the browser build and the pages that play verified
//                       games with it
//   TableReads.cpp      reading the table, many requests to one read
//   ServiceMetrics.cpp  /healthz and /metrics
//   Maintenance.cpp     what is cleared up now and then
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/BatchWriter.h"
#include "server/Challenge.h"
#include "server/HttpCore.h"
#include "server/Metrics.h"
#include "server/RateLimiter.h"
#include "server/ScoreService.h"
#include "server/StaticFiles.h"
#include "server/TableReads.h"
#include "server/Token.h"
#include "server/WebFiles.h"
#include "server/WorkQueue.h"

namespace kp::scores {

// Why an upload was turned away at the door: counted, never stored.
enum class UploadRefusal {
    RateLimited,
    BadQuery,
    BadToken,
    ContentType,
    TooLarge,
    NoSubmission,
    AlreadySent,
    TooManyUploads,
    AddressQueueFull,
    QueueFull,
    BadChallenge,
    ChallengeSpent,
    Count
};
// The label of each in kelpmoor_scores_uploads_refused_total.
inline constexpr const char* kUploadRefusalNames[] = {
    "rate_limited", "bad_query",        "bad_token",          "content_type", "too_large",     "no_submission",
    "already_sent", "too_many_uploads", "address_queue_full", "queue_full",   "bad_challenge", "challenge_spent"};
static_assert(std::size(kUploadRefusalNames) == static_cast<size_t>(UploadRefusal::Count));

struct ScoreService::Impl {
    using Admission = std::function<std::optional<http::Response>(const http::Request&)>;

    Impl(ServiceConfig c, ScoreStore& s, Log& l);

    ServiceConfig config;
    ScoreStore& store;
    Log& log;
    TokenSigner signer;
    ChallengeSigner challenges;
    // One for each kind of request that is limited; read-only once made.
    std::map<std::string, std::unique_ptr<RateLimiter>, std::less<>> limiters;
    std::array<std::atomic<uint64_t>, static_cast<size_t>(UploadRefusal::Count)> uploadRefusals{};
    // Built before the figures, which take their kinds from them.
    std::vector<http::Route> publicRoutes;
    std::vector<http::Route> adminRoutes;
    Metrics metrics;
    // Declared before what answers through it, so it is destroyed last; the
    // worker threads finish their jobs (table reads among them) before the
    // table reads go.
    http::Server server;
    TableReads tableReads;
    WorkQueue work;
    BatchWriter writer;
    std::unique_ptr<VerifierPool> verifiers;
    StaticFiles statics;
    std::optional<WebFiles> web;  // with --web only

    std::mutex maintenanceMutex;
    std::condition_variable maintenanceWake;
    bool stopping = false;

    static http::Response Text(int status, std::string body, const char* kind = nullptr);
    static http::Response Busy(const char* kind);

    // ScoreService.cpp
    // What a route declares to be limited as `kind` (see RateLimits): a
    // request past its client's limit is answered 429 before its body is
    // read. Empty when that kind is not limited.
    Admission LimitedAs(const char* kind);
    std::optional<http::Response> RateRefusal(RateLimiter& limiter, const char* kind, const http::Request& req);
    std::vector<http::Route> PublicRoutes();
    std::vector<http::Route> AdminRoutes();
    void Answered(const char* kind, int status, double seconds);
    // Runs job on a worker thread and answers with what it returns; an
    // exception is logged and answered 500.
    void OffLoop(http::Reply reply, const char* kind, std::function<http::Response()> job);

    // GameRoutes.cpp
    void Script(http::Request& req, http::Reply reply);
    void Submit(const std::string& inf, http::Reply reply);

    // ChallengeRoutes.cpp
    void GiveChallenge(http::Request& req, http::Reply reply);
    void GameEnd(http::Request& req, http::Reply reply);

    // ReplayRoutes.cpp
    void CountRefusedUpload(UploadRefusal why) {
        uploadRefusals[static_cast<size_t>(why)].fetch_add(1, std::memory_order_relaxed);
    }
    // The nonce of the upload's token and the challenge it names (empty:
    // none), or an empty nonce with the refusal's status, body and reason.
    struct UploadClaim {
        std::string nonce;
        std::string challenge;
        int status = 0;
        std::string refusal;
        UploadRefusal why = UploadRefusal::BadQuery;
    };
    UploadClaim ClaimOfUpload(std::string_view rawQuery);
    void Upload(http::Request& req, http::Reply reply);
    void UploadTooLarge(std::string_view query);
    void ServeReplay(http::Request& req, http::Reply reply);
    // The replay id a path names after `prefix` ("/replays/"), as the
    // table's links write it; nullopt for anything else.
    static std::optional<int64_t> ReplayIdIn(std::string_view path, std::string_view prefix);

    // TableRoutes.cpp
    void Page(const TableQuery& query, http::Reply reply, const char* kind);
    void ScoresPage(http::Request& req, http::Reply reply);
    void Api(http::Request& req, http::Reply reply);
    void Static(http::Request& req, http::Reply reply);
    void ReadTable(const TableQuery& query, http::Reply reply, const char* kind,
                   std::function<http::Response(TableReads::Snapshot&)> answer);

    // WebRoutes.cpp
    void ServeWeb(http::Request& req, http::Reply reply);
    void Watch(http::Request& req, http::Reply reply);
    void Play(http::Request& req, http::Reply reply);

    // ServiceMetrics.cpp
    void Health(http::Reply reply);
    std::string MetricsText();

    // Maintenance.cpp
    void Maintenance();
};

}  // namespace kp::scores
