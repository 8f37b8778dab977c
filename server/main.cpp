// kelpmoor-scores: the online high-score service the game sends scores to.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <iostream>
#include <thread>

#include "server/Log.h"
#include "server/Options.h"
#include "server/ScoreService.h"
#include "server/ScoreStore.h"
#include "server/StaticFiles.h"
#include "server/Token.h"
#include "server/Verifier.h"

using namespace kp::scores;

namespace {

// Each connection is a descriptor: take all the system allows this process
// (the soft limit is often 1024), and keep the cap on connections below it
// with room for the database, the log and the listeners.
size_t ConnectionsTheDescriptorsAllow() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    constexpr rlim_t kReserved = 128;
    return limit.rlim_cur > 2 * kReserved ? static_cast<size_t>(limit.rlim_cur - kReserved) : 128;
}

std::string ExecutableDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// Fills in the verifiers' settings; throws when they cannot run.
VerifierConfig VerifierSettings(const ServerOptions& options) {
    VerifierConfig v;
    v.count = options.verifiers;
    v.command = options.verifierCommand.empty() ? DefaultVerifierCommand(ExecutableDir()) : options.verifierCommand;
    v.dataDir = options.dataDir.empty() ? DefaultGameDataDir(ExecutableDir()) : options.dataDir;
    v.limits.cpuSeconds = options.verifyCpuSeconds;
    v.limits.memoryBytes = int64_t{options.verifyMemoryMb} << 20;
    v.limits.wallMilliseconds = options.verifySeconds * 1000;
    v.maxTicks = static_cast<uint32_t>(options.verifyMaxTicks);
    v.leaseSeconds = std::max<int64_t>(120, 2 * options.verifySeconds);
    v.keepEnvironment = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
    v.time.slackMs = int64_t{options.timeSlackSeconds} * 1000;
    v.time.gameSpeed = options.testGameSpeed;
    if (v.count == 0) return v;
    if (v.command.empty() || access(v.command.c_str(), X_OK) != 0)
        throw std::runtime_error("cannot find the verifier (kelpmoor-verify); give --verifier PATH, or --verifiers 0");
    if (v.dataDir.empty() || !std::filesystem::is_directory(std::filesystem::path(v.dataDir) / "Data"))
        throw std::runtime_error("cannot find the game's data for the verifier; give --data DIR, or --verifiers 0");
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), KP_SCORE_KEY[0], error);
    if (!options) {
        std::cerr << "kelpmoor-scores: " << error << "\n(try --help)\n";
        return 2;
    }
    if (options->help) {
        std::cout << UsageText();
        return 0;
    }
    // A folder named on the command line that is not there is the command
    // line's fault, not the service's.
    if (std::error_code ec; !options->webDir.empty() && !std::filesystem::is_directory(options->webDir, ec)) {
        std::cerr << "kelpmoor-scores: --web " << options->webDir << " is not a folder\n(try --help)\n";
        return 2;
    }

    // Signals are taken by one thread with sigwait, so stopping never runs
    // inside a signal handler; every thread started below inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Log log;
    try {
        ServiceConfig config;
        config.key = options->key;
        config.rateLimits = options->rateLimits;
        config.trustedProxies = options->trustedProxies;
        config.threads = options->threads;
        config.networkThreads = options->networkThreads;
        config.maxPerAddress = static_cast<size_t>(options->maxPerAddress);
        config.maxConnections = static_cast<size_t>(options->maxConnections);
        if (const size_t allowed = ConnectionsTheDescriptorsAllow(); config.maxConnections > allowed) {
            log.Line("warning: the descriptor limit allows " + std::to_string(allowed) + " connections, not " +
                     std::to_string(config.maxConnections) + "; raise it (ulimit -n, LimitNOFILE=)");
            config.maxConnections = allowed;
        }
        if (options->secretFile.empty()) {
            config.secret = RandomSecret();
            log.Line(
                "no --secret-file: tokens are signed with a random secret made for this process; only this "
                "instance accepts them, and a restart refuses the ones it gave out");
        } else {
            config.secret = ReadSecretFile(options->secretFile);
            log.Line("tokens are signed with the secret from " + options->secretFile);
        }
        config.queueLimit = options->queueLimit;
        config.queuePerAddress = options->queuePerAddress;
        config.replayRetentionDays = options->replayRetentionDays;
        config.staticDir = options->staticDir.empty() ? DefaultStaticDir(ExecutableDir() + "/kelpmoor-scores")
                                                      : options->staticDir;
        config.webDir = options->webDir;
        config.verifier = VerifierSettings(*options);
        // Verifiers check the challenges' signatures: a --verify-only host
        // needs the secret of the instances that give them.
        config.verifier.secret = config.secret;
        if (options->testGameSpeed != 1)
            log.Line("warning: --test-game-speed " + std::to_string(options->testGameSpeed) +
                     ": games computed faster than they play are bound; for tests only");
        auto store = OpenScoreStore(options->db);
        if (config.verifier.count > 0)
            log.Line(std::to_string(config.verifier.count) + " verifier(s): " + config.verifier.command + " on " +
                     config.verifier.dataDir);
        if (options->verifyOnly) {
            if (config.verifier.count == 0) throw std::runtime_error("--verify-only needs --verifiers 1 or more");
            log.Line("verifying replays from " + store->Describe() + " only");
            VerifierPool pool(config.verifier, *store, log);
            int signal = 0;
            sigwait(&stopSignals, &signal);
            log.Line(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
            pool.Stop();
            log.Line("stopped");
            return 0;
        }
        ScoreService service(config, *store, log);
        const int port = service.Bind(options->host, options->port);
        if (port < 0) {
            std::cerr << "kelpmoor-scores: cannot listen on " << options->host << ":" << options->port << "\n";
            return 1;
        }
        int adminPort = -1;
        if (!options->adminOff) {
            adminPort = service.BindAdmin(options->adminHost, AdminPort(*options));
            if (adminPort < 0) {
                std::cerr << "kelpmoor-scores: cannot listen on " << options->adminHost << ":" << AdminPort(*options)
                          << " for /healthz and /metrics (--admin-listen)\n";
                return 1;
            }
        }
        std::string limits;
        for (const auto& [kind, perMinute] : config.rateLimits)
            if (perMinute > 0) limits += (limits.empty() ? "" : ", ") + kind + " " + std::to_string(perMinute);
        log.Line("kelpmoor-scores on " + store->Describe() + ", key '" + std::string(1, config.key) +
                 "', rate limits " + (limits.empty() ? std::string("off") : limits + " a minute per address"));
        if (!config.trustedProxies.empty()) {
            std::string proxies;
            for (const std::string& p : config.trustedProxies) proxies += (proxies.empty() ? "" : ", ") + p;
            log.Line("clients of " + proxies + " are named by its X-Real-IP header");
        }
        log.Line(adminPort < 0 ? std::string("no admin listener (--admin-listen off)")
                               : "/healthz and /metrics on " + options->adminHost + ":" + std::to_string(adminPort));
        log.Line("listening on " + options->host + ":" + std::to_string(port));

        std::thread waiter([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            if (signal != SIGUSR1) log.Line(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
            service.Stop();
        });
        service.Run();
        pthread_kill(waiter.native_handle(), SIGUSR1);  // when the server ended by itself
        waiter.join();
    } catch (const std::exception& e) {
        std::cerr << "kelpmoor-scores: " << e.what() << "\n";
        return 1;
    }
    log.Line("stopped");
    return 0;
}
