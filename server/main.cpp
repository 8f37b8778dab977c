// kelpmoor-scores: the online high-score service the game sends scores to.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "server/Log.h"
#include "server/Options.h"
#include "server/ScoreService.h"
#include "server/ScoreStore.h"
#include "server/Token.h"

using namespace kp::scores;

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
        log.Line("kelpmoor-scores on " + store->Describe() + ", key '" + std::string(1, config.key) +
                 "', rate limit " +
                 (config.ratePerMinute > 0 ? std::to_string(config.ratePerMinute) + " submissions a minute per address"
                                           : std::string("off")));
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
