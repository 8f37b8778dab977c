#pragma once
// A kelpmoor-scores service running in this process on a free loopback port,
// on a store of the kind under test, with a clock the test moves.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "replay/ServiceProtocol.h"
#include "scores/OnlineScores.h"
#include "server/Log.h"
#include "server/ScoreService.h"
#include "server/ScoreStore.h"

namespace kp::scores::test {

inline constexpr const char* kSecret = "a test secret of thirty-two byte";

// "sqlite" always; "postgresql" when KP_TEST_POSTGRES_URL names a database
// the tests may empty (the PostgreSQL test script sets it).
std::vector<std::string> StoreKinds();

// The real kelpmoor-verify of this build, one process a replay, with room
// for the sanitizers (which reserve terabytes of address space and run
// slowly); `gameSpeed` as --test-game-speed sets it.
inline VerifierConfig RealVerifier(int64_t gameSpeed = 1) {
    VerifierConfig v;
    v.count = 1;
    v.command = KP_VERIFY_EXE;
    v.dataDir = KP_DATA_DIR;
    v.limits.memoryBytes = 0;
    v.limits.cpuSeconds = 60;
    v.limits.wallMilliseconds = 120000;
    v.keepEnvironment = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
    v.pollMilliseconds = 100;
    v.time.gameSpeed = gameSpeed;
    return v;
}

class ServiceFixture : public ::testing::TestWithParam<std::string> {
public:
    void SetUp() override;
    void TearDown() override;

    void Start(int ratePerMinute = 0);
    void StopService();
    std::unique_ptr<ScoreStore> OpenStore();
    // Straight into the database, past the store.
    void ExecSql(const std::string& sql);

    httplib::Result Get(const std::string& target);
    int Status(const std::string& target);
    // The fifth field of a fresh availability reply, as the game takes it.
    std::string Token();
    std::string Inf(std::string_view name, int64_t score, std::string_view p, std::string_view country,
                    char key = KP_SCORE_KEY[0]);
    std::string SubmitTarget(const std::string& inf);
    std::vector<ScoreRow> Rows();
    // The first column of the first row of a query, straight from the database.
    std::string QueryText(const std::string& sql);
    // A column of the score stored under this name.
    std::string ScoreField(std::string_view name, const std::string& column) {
        return QueryText("SELECT " + column + " FROM scores WHERE name = '" + std::string(name) + "'");
    }
    // Gives the next job waiting its verdict by hand, as a verifier would.
    void JudgeNext(bool verified, bool bound = false) {
        const auto job = store_->ClaimJob("by-hand", now_, 600);
        ASSERT_TRUE(job);
        VerifyResult result;
        result.verified = verified;
        result.bound = bound;
        result.reason = verified ? "" : "damaged: by hand";
        ASSERT_TRUE(store_->FinishJob(job->replayId, "by-hand", result, now_));
    }
    // Waits until no replay waits or runs.
    void Drain(std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (QueryText("SELECT count(*) FROM replays WHERE state IN (0, 1)") == "0") return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "the queue did not drain";
    }
    // A fresh token's submission of this score, answered 200; returns the token.
    std::string SubmitScore(std::string_view name, int64_t score);
    // With `challenge`, the upload names it (c=) as a challenged game's does.
    httplib::Result Upload(const std::string& token, const std::string& body,
                           const std::string& type = protocol::kReplayMediaType, const std::string& challenge = "");
    // A fresh challenge, as a game asks for one as it starts.
    std::string Challenge();
    // A game's end report, POSTed to `target` (path and query) as the game
    // sends it; from clientAddress_.
    httplib::Result PostEnd(const std::string& target, const std::string& body = "");

    // Bytes sent as they are over a new connection; the answer's status line,
    // or empty when none came within a few seconds.
    std::string RawStatusLine(const std::string& request);
    // The whole answer to a GET or HEAD of `target` with exactly these
    // header lines ("Name: value\r\n" each) and nothing more, not even an
    // Accept-Encoding; as it came, or empty when none came.
    std::string RawAnswer(std::string_view method, const std::string& target, const std::string& headers = "");
    // An upload for the token that declares a body over the cap (and sends
    // none), from clientAddress_; its answer's status line.
    std::string OversizedUpload(const std::string& token);
    // The figures the operators' listener gives (/metrics), with admin_ set
    // before Start.
    std::string MetricsText();
    // One series' value in it ("name{labels}"), or -1 when it is not there.
    double Metric(const std::string& series);

    // Set before Start.
    bool admin_ = false;
    VerifierConfig verifier_ = NoVerifiers();
    int64_t queueLimit_ = 1000;
    int64_t queuePerAddress_ = 0;
    // Every limit is off unless named here (or the submissions' by Start).
    RateLimits rateLimits_;
    int replayRetentionDays_ = 30;
    std::chrono::milliseconds maintenanceEvery_ = std::chrono::minutes(10);

    // The service trusts this process as its proxy: while set, requests
    // name this address as their client (X-Real-IP), as nginx does for
    // the clients it passes on. How the tests are many clients on loopback.
    std::string clientAddress_;
    bool trustProxy_ = true;
    std::string staticDir_;
    std::string webDir_;
    std::vector<std::string> LogLines();

    std::atomic<int64_t> now_{1'800'000'000};
    std::string url_;
    std::filesystem::path dir_;
    std::unique_ptr<ScoreStore> store_;
    std::mutex logMutex_;
    std::vector<std::string> logLines_;
    std::unique_ptr<Log> log_;
    std::unique_ptr<ScoreService> service_;
    std::thread thread_;
    int port_ = 0;
    int adminPort_ = 0;
};

}  // namespace kp::scores::test
