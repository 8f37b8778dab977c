// kelpmoor-scores: the online high-score service the game sends scores to.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "server/Log.h"
#include "server/Options.h"
#include "server/ScoreService.h"
#include "server/ScoreStore.h"
#include "server/Token.h"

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
        config.ratePerMinute = options->ratePerMinute;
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
        auto store = OpenScoreStore(options->db);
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
        log.Line("kelpmoor-scores on " + store->Describe() + ", key '" + std::string(1, config.key) +
                 "', rate limit " +
                 (config.ratePerMinute > 0 ? std::to_string(config.ratePerMinute) + " submissions a minute per address"
                                           : std::string("off")));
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
