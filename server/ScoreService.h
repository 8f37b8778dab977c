#pragma once
// The HTTP side of the high-score service: /cgi/version.pl answers the
// game's three queries, /api/scores the table as JSON, /api/challenge and
// /api/game-end the game's challenge and end report, /api/replays takes its
// replay; /scores is the table page, /replays/ID a verified game's replay,
// and with the browser build /watch/ID plays it from the build's files
// under /web/; everything else 404. A second listener, for operators only,
// answers /healthz and /metrics.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/Log.h"
#include "server/RateLimiter.h"
#include "server/ScoreStore.h"
#include "server/Verifier.h"

namespace kp::scores {

inline VerifierConfig NoVerifiers() {
    VerifierConfig none;
    none.count = 0;
    return none;
}

struct ServiceConfig {
    char key = 'K';
    std::string secret;      // signs the tokens; at least kMinSecretBytes
    // Requests a minute per client address by kind (an IPv6 /64 shares
    // RateLimiter::kPrefixShare times one); a kind absent or at 0 is not
    // limited.
    RateLimits rateLimits = DefaultRateLimits();
    // Proxies (canonical addresses) whose X-Real-IP names their client: the
    // limits and the queue's shares then count the client, not the proxy.
    std::vector<std::string> trustedProxies;
    int threads = 4;         // for reading the table from the database
    int networkThreads = 0;  // 0: one per processor, at most 4
    size_t maxConnections = 4096;
    size_t maxPerAddress = 64;  // 0: no cap per client address
    // Unix time in seconds; tests move it to expire tokens.
    std::function<int64_t()> clock;
    // The same in milliseconds, for challenges and end reports; unset: the
    // system's, or `clock`'s times 1000 when only that is set.
    std::function<int64_t()> clockMs;
    // Replays: announced to the game and taken at /api/replays; the
    // verifiers this instance runs (count 0: others verify, or none).
    bool takesReplays = true;
    int64_t queueLimit = 1000;
    // Replays of one client (an IPv6 /64 counting as one) waiting or under
    // way at most; 0: no cap short of queueLimit.
    int64_t queuePerAddress = 4;
    // Replay bodies other than the verified ones of rows on the table go
    // this long after their upload.
    int replayRetentionDays = 30;
    // How often the clean-up runs (expired tokens, old replay bodies).
    std::chrono::milliseconds maintenanceEvery = std::chrono::minutes(10);
    VerifierConfig verifier = NoVerifiers();
    // The table page's pictures; empty: a page without them.
    std::string staticDir;
    // The game's browser build, served under /web/, which the watch pages
    // play verified games with; empty: neither. A folder that cannot be
    // read stops the service from starting (the constructor throws).
    std::string webDir;
};

// An upload follows its submission; its token may be this much older.
inline constexpr int64_t kUploadGraceSeconds = 3600;

class ScoreService {
public:
    ScoreService(ServiceConfig config, ScoreStore& store, Log& log);
    ~ScoreService();
    ScoreService(const ScoreService&) = delete;
    ScoreService& operator=(const ScoreService&) = delete;

    // Binds HOST:PORT (port 0: any free one); returns the port, or -1.
    int Bind(const std::string& host, int port);
    // The same for the operators' listener (/healthz, /metrics); optional.
    int BindAdmin(const std::string& host, int port);
    // Serves until Stop; returns after the requests in flight are answered
    // and the queued scores are stored.
    void Run();
    // From any thread.
    void Stop();
    // The verifiers this instance runs, or null.
    VerifierPool* Verifiers();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kp::scores
