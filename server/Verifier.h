#pragma once
// Verifiers: threads that take replays from the shared queue, re-run each in
// a sandboxed process of the game's own verifier (kelpmoor-verify) and store
// what it found. Any number of them, in any instance on any host, share one
// queue: each job is held under a lease, and a job whose verifier vanished
// is taken again once its lease runs out.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/Challenge.h"
#include "server/Log.h"
#include "server/Sandbox.h"
#include "server/VerifierAnswer.h"
#include "server/ScoreStore.h"

namespace kp::scores {

struct VerifierConfig {
    int count = 1;               // threads, each running one verifier process at a time
    std::string command;         // the verifier's path
    std::string dataDir;         // the game's data, passed to it
    SandboxLimits limits;
    uint32_t maxTicks = 0;       // longer games are refused; 0: the replay format's own cap
    int64_t leaseSeconds = 120;  // longer than any run the limits allow
    // Environment names passed on to the verifier (sanitizer settings in tests).
    std::vector<std::string> keepEnvironment;
    // An idle verifier looks at the shared queue this often, for jobs that
    // other instances queued or that lost their verifier.
    int pollMilliseconds = 1000;
    std::function<int64_t()> clock;  // Unix seconds
    // The service's secret: a game is bound only to a challenge it signed.
    // Empty: the service's own (ScoreService fills it in).
    std::string secret;
    // How the wall clock from a challenge to its end report is held to the
    // game's time (--time-slack-seconds; --test-game-speed in tests only).
    TimeRules time;
};

class VerifierPool {
public:
    VerifierPool(VerifierConfig config, ScoreStore& store, Log& log);
    ~VerifierPool();  // stops and waits for runs under way
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // A job was queued here: an idle verifier looks at once.
    void Wake();
    void Stop();

    // Jobs finished by this pool, by outcome; of the verified, those bound.
    uint64_t Verified() const { return verified_; }
    uint64_t Refused() const { return refused_; }
    uint64_t Bound() const { return bound_; }
    int Running() const { return running_; }

private:
    void Work(int index);
    void RunJob(const VerifyJob& job, const std::string& worker);

    VerifierConfig config_;
    ChallengeSigner challenges_;
    ScoreStore& store_;
    Log& log_;
    std::shared_ptr<const SyscallFilter> filter_;
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t wakes_ = 0;
    bool stopping_ = false;
    std::atomic<uint64_t> verified_{0}, refused_{0}, bound_{0};
    std::atomic<int> running_{0};
    std::vector<std::thread> threads_;
};

// The verifier beside this executable or where a package installs it, and
// the game's data where an installed or built game keeps it; empty when
// not found.
std::string DefaultVerifierCommand(const std::string& executableDir);
std::string DefaultGameDataDir(const std::string& executableDir);

}  // namespace kp::scores
