#pragma once
// The command line of kelpmoor-scores.
#include <optional>
#include <string>
#include <vector>

#include "server/RateLimiter.h"

namespace kp::scores {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string db = "sqlite:scores.db";
    char key = 'K';
    std::string secretFile;  // empty: a random secret for this process
    // Requests a minute per client address, by kind (DefaultRateLimits).
    RateLimits rateLimits = DefaultRateLimits();
    // Proxies whose X-Real-IP header names their client (canonical addresses).
    std::vector<std::string> trustedProxies;
    int threads = 4;          // worker threads for the table's database reads
    int networkThreads = 0;   // 0: one per processor, at most 4
    int maxConnections = 4096;
    int maxPerAddress = 64;   // 0: no cap per client address
    // The operators' listener (/healthz, /metrics). Its port defaults to
    // the public one's plus one (0 when that is 0); off: none at all.
    std::string adminHost = "127.0.0.1";
    int adminPort = -1;
    bool adminOff = false;
    // Verification of replays.
    int verifiers = 1;           // verifier processes this instance runs at once; 0: none
    bool verifyOnly = false;     // no listeners: only verify (a verifier host of a shared database)
    std::string verifierCommand; // empty: kelpmoor-verify where it is installed or built
    std::string dataDir;         // the game's data; empty: where the game is installed or built
    int queueLimit = 1000;       // replays waiting or under way at most; more are answered 503
    int queuePerAddress = 4;     // of those, from one client address (an IPv6 /64) at most; 0: no cap
    int replayRetentionDays = 30;  // bodies of replays that prove no row of the table go after this
    int verifyCpuSeconds = 10;
    int verifyMemoryMb = 512;    // 0: no limit on the verifier's address space
    int verifySeconds = 30;      // wall clock
    int verifyMaxTicks = 0;      // 0: the replay format's own cap (three hours)
    // How much later than its game's time a game's end may be reported
    // after its challenge was given before the game counts as slowed down.
    int timeSlackSeconds = 60;
    // For tests only: game time runs this many times faster than the wall
    // clock, so games a test computes at once pass as played.
    int testGameSpeed = 1;
    std::string staticDir;       // the page's pictures; empty: where they are installed or built
    std::string webDir;          // the game's browser build, for /web/ and /watch/; empty: neither
    bool help = false;
};

// defaultKey: the game's build setting. On a bad command line, error says why.
// The admin port to use: the one given, or the default described above.
int AdminPort(const ServerOptions& options);

std::optional<ServerOptions> ParseOptions(const std::vector<std::string>& args, char defaultKey, std::string& error);

std::string UsageText();

// The secret in the file: its bytes without trailing white space, at least
// 16 of them. A file that the group or others may read or write is refused.
// Throws std::runtime_error with a clear message.
std::string ReadSecretFile(const std::string& path);

}  // namespace kp::scores
