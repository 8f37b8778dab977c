#pragma once
// The HTTP side of the high-score service: /cgi/version.pl answers the
// game's three queries, /api/scores the table as JSON; everything else 404.
// A second listener, for operators only, answers /healthz and /metrics.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/Log.h"
#include "server/ScoreStore.h"

namespace kp::scores {

struct ServiceConfig {
    char key = 'K';
    std::string secret;      // signs the tokens; at least kMinSecretBytes
    int ratePerMinute = 10;  // submissions per client address; 0: no limit
    int threads = 4;         // for reading the table from the database
    int networkThreads = 0;  // 0: one per processor, at most 4
    size_t maxConnections = 4096;
    size_t maxPerAddress = 64;  // 0: no cap per client address
    // Unix time in seconds; tests move it to expire tokens.
    std::function<int64_t()> clock;
};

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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kp::scores
