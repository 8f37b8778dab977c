/*
 * Runs config_.count threads that claim replay jobs from the shared store under a lease, verify
 * each in a sandbox and store the outcome. An idle worker sleeps until the poll interval passes,
 * Wake bumps wakes_, or Stop sets stopping_. RunJob releases the job and backs off when the fault
 * is the pool's own. Otherwise it binds verified games to a checked challenge and finishes the job
 * only while the lease still holds. Outcome counters and the log line follow only a stored finish.
 */
#include "server/Verifier.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

namespace kp::scores {

namespace {

// A verifier that cannot be started waits this long before the next try,
// so a missing program does not spin through the queue.
constexpr auto kBackOff = std::chrono::seconds(5);

// The clock used when the config gives none.
int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Host name, process id and a random tag keep worker names distinct across hosts, processes and
// pools in one process.
std::string WorkerPrefix() {
    char host[256] = {};
    // The array is zeroed and gethostname may fill at most 255 bytes, so a terminator always
    // remains.
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::random_device random;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", random());
    return std::string(host) + ":" + std::to_string(getpid()) + ":" + tag + ":";
}

}  // namespace

VerifierPool::VerifierPool(VerifierConfig config, ScoreStore& store, Log& log)
    : config_(std::move(config)), challenges_(config_.secret), store_(store), log_(log) {
    // Tests may supply their own clock; otherwise wall-clock seconds are used.
    if (!config_.clock) config_.clock = SystemSeconds;
    std::string why;
    filter_ = SyscallFilter::Make(why);
    // Without a filter, the null pointer goes to RunSandboxed as-is.
    if (!why.empty()) log_.Line("warning: verifiers run without their system-call filter: " + why);
    // Threads start last, once every member they read is set.
    for (int i = 0; i < config_.count; ++i) threads_.emplace_back([this, i] { Work(i); });
}

VerifierPool::~VerifierPool() { Stop(); }

// A counter rather than a flag: a Wake arriving while a worker is claiming still changes wakes_
// from its recorded value, so the worker does not sleep.
void VerifierPool::Wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    wake_.notify_one();
}

void VerifierPool::Stop() {
    {
        std::lock_guard lock(mutex_);
        // A second Stop, such as the destructor's after an explicit one, returns at once.
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void VerifierPool::Work(int index) {
    const std::string worker = WorkerPrefix() + std::to_string(index);
    uint64_t seen = 0;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // Recorded before claiming, so any Wake from here on cuts the next wait short.
            seen = wakes_;
        }
        std::optional<VerifyJob> job;
        try {
            // A failed claim is logged and treated as no job, so the worker waits one poll before
            // trying again.
            job = store_.ClaimJob(worker, config_.clock(), config_.leaseSeconds);
        } catch (const std::exception& e) {
            log_.Line(std::string("error: taking a replay to verify failed: ") + e.what());
        }
        if (job) {
            RunJob(*job, worker);
            continue;
        }
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(config_.pollMilliseconds),
                       [&] { return stopping_ || wakes_ != seen; });
    }
}

void VerifierPool::RunJob(const VerifyJob& job, const std::string& worker) {
    // Counts only the sandboxed run, not binding or storing.
    ++running_;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> argv{config_.command, "--data", config_.dataDir};
    // maxTicks 0 leaves the flag out, so the verifier applies the replay format's cap.
    if (config_.maxTicks > 0) argv.insert(argv.end(), {"--max-ticks", std::to_string(config_.maxTicks)});
    const SandboxResult run =
        RunSandboxed(argv, job.body, config_.limits, filter_.get(), config_.keepEnvironment);
    --running_;
    VerifierAnswer answer;
    VerifyResult result = Judge(run, job.submittedScore, config_.limits, &answer);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char timing[48];
    std::snprintf(timing, sizeof timing, "%.0fms", ms);
    try {
        // Releasing lets another verifier take the job at once. This worker then waits kBackOff,
        // which only Stop cuts short, not Wake.
        if (result.ourFault) {
            log_.Line("error: replay " + std::to_string(job.replayId) + ": " + result.reason +
                      (run.errors.empty() ? "" : " (" + run.errors.substr(0, 200) + ")"));
            store_.ReleaseJob(job.replayId, worker);
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, kBackOff, [&] { return stopping_; });
            return;
        }
        // A game re-run to its score counts on the default table only once
        // it is shown to be the game its challenge was given for, played
        // when it claims.
        if (result.verified)
            Bind(result, answer, job.challenge,
                 [&](const std::string& challenge) {
                     ChallengeFacts facts;
                     // A challenge the service did not sign yields facts with genuine false and
                     // nothing looked up in the store.
                     facts.genuine = challenges_.Check(challenge, facts.issuedMs) == ChallengeCheck::Valid;
                     if (!facts.genuine) return facts;
                     const ChallengeRecord record = store_.Challenge(challenge, job.scoreId, answer.hash);
                     facts.spent = record.spent;
                     facts.end = record.end;
                     return facts;
                 },
                 config_.time);
        // False means the lease went to another verifier: nothing is counted or logged as an
        // outcome.
        if (!store_.FinishJob(job.replayId, worker, result, config_.clock())) {
            log_.Line("verify replay " + std::to_string(job.replayId) + " lost its lease; another verifier has it");
            return;
        }
    } catch (const std::exception& e) {
        log_.Line("error: binding or storing a verification failed: " + std::string(e.what()));
        return;
    }
    (result.verified ? verified_ : refused_)++;
    if (result.bound) ++bound_;
    const char* outcome = result.bound ? "verified and bound" : result.verified ? "verified" : "refused";
    std::string line = "verify replay " + std::to_string(job.replayId) + " " + outcome + " " + timing;
    // Why it was refused, or why a verified one is not bound.
    if (!result.bound) line += ": " + result.reason;
    // What a verifier that failed said about it, on one line, for the operator.
    if (!result.verified && (run.signal != 0 || run.exitCode != 0) && !run.errors.empty()) {
        // Capped at 300 bytes; newlines, tabs and other control bytes become spaces, keeping the
        // log to one line.
        std::string said = run.errors.substr(0, 300);
        for (char& c : said)
            if (c == '\n' || static_cast<unsigned char>(c) < 0x20) c = ' ';
        line += " (it said: " + said + ")";
    }
    log_.Line(line);
}

// An empty executableDir means the current directory; the first regular file among the three
// places wins.
std::string DefaultVerifierCommand(const std::string& executableDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path here(executableDir.empty() ? "." : executableDir);
    for (const fs::path& candidate : {here / "kelpmoor-verify", here / ".." / "libexec" / "kelpmoor-scores" / "kelpmoor-verify",
                                      here / ".." / "lib" / "kelpmoor-scores" / "kelpmoor-verify"})
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
    return {};
}

std::string DefaultGameDataDir(const std::string& executableDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path here(executableDir.empty() ? "." : executableDir);
    // Returns the directory that holds Data, not Data itself.
    for (const fs::path& candidate : {here, here / "..", here / ".." / "share" / "kelpmoor-raid"})
        if (fs::is_directory(candidate / "Data", ec)) return candidate.lexically_normal().string();
    return {};
}

}  // namespace kp::scores
