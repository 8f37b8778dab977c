#include "server/ScoreService.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <thread>

#include "server/BatchWriter.h"
#include "server/Query.h"
#include "server/RateLimiter.h"
#include "server/Submission.h"
#include "server/TablePage.h"
#include "server/Token.h"

namespace kp::scores {

namespace {

using Steady = std::chrono::steady_clock;

// Each request runs on one pool thread from routing to the log line, so
// what the log needs can wait here.
thread_local Steady::time_point tRequestStart;
thread_local const char* tRequestKind = "other";

constexpr const char* kServiceName = "kelpmoor-scores";
constexpr const char* kServiceVersion = "1";
// Used-marks are kept an hour past their token's end, against clocks that
// disagree between instances.
constexpr int64_t kUsedMarkSlackSeconds = 3600;

void Text(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "text/plain; charset=utf-8");
}

int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct ScoreService::Impl {
    ServiceConfig config;
    ScoreStore& store;
    Log& log;
    TokenSigner signer;
    RateLimiter limiter;
    BatchWriter writer;
    httplib::Server http;

    std::mutex maintenanceMutex;
    std::condition_variable maintenanceWake;
    bool stopping = false;

    // A stop can come before the server is up (a SIGTERM at start-up); it
    // must not be lost.
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> runStarted{false};
    std::atomic<bool> runEnded{false};

    Impl(ServiceConfig c, ScoreStore& s, Log& l)
        : config(std::move(c)), store(s), log(l), signer(config.secret), limiter(config.ratePerMinute), writer(s) {
        if (!config.clock) config.clock = SystemSeconds;
        Routes();
    }

    void Routes() {
        const int threads = config.threads > 0 ? config.threads : 1;
        http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
        // Only GETs with short queries are ours; slow or idle clients are
        // dropped before they tie up a thread for long.
        http.set_payload_max_length(4096);
        http.set_read_timeout(5);
        http.set_write_timeout(5);
        http.set_keep_alive_timeout(5);
        http.set_keep_alive_max_count(1000);
        http.set_tcp_nodelay(true);  // small answers go out at once, not after the peer's delayed ACK
        http.set_default_headers({
            {"X-Content-Type-Options", "nosniff"},
            {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'"},
            {"Referrer-Policy", "no-referrer"},
            {"Cache-Control", "no-store"},
        });
        http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
            tRequestStart = Steady::now();
            tRequestKind = "other";
            return httplib::Server::HandlerResponse::Unhandled;
        });
        http.Get("/cgi/version.pl", [this](const httplib::Request& req, httplib::Response& res) { Script(req, res); });
        http.Get("/api/scores", [this](const httplib::Request& req, httplib::Response& res) { Api(req, res); });
        http.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            log.Line(std::string("error: ") + what);
            Text(res, 500, "ERR|internal error\n");
        });
        http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty()) {
                Text(res, res.status, res.status == 404 ? "Not found\n" : "ERR|" + std::to_string(res.status) + "\n");
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
        http.set_logger([this](const httplib::Request&, const httplib::Response& res) {
            // A request the library refused before routing (a URI over its
            // limit) has no start time of its own.
            const bool timed = tRequestStart != Steady::time_point();
            const double ms =
                timed ? std::chrono::duration<double, std::milli>(Steady::now() - tRequestStart).count() : 0.0;
            char line[96];
            std::snprintf(line, sizeof line, "%s %d %.2fms", tRequestKind, res.status, ms);
            log.Line(line);
            tRequestStart = Steady::time_point();
            tRequestKind = "other";
        });
    }

    void Script(const httplib::Request& req, httplib::Response& res) {
        const size_t mark = req.target.find('?');
        const std::string_view raw =
            mark == std::string::npos ? std::string_view() : std::string_view(req.target).substr(mark + 1);
        const Query query = ParseQuery(raw);
        tRequestKind = QueryKindName(query.kind);
        switch (query.kind) {
            case QueryKind::Availability:
                Text(res, 200,
                     std::string("OK|") + kServiceName + "|" + kServiceVersion + "|" +
                         std::to_string(kTokenLifetimeSeconds) + "|" + signer.Issue(config.clock()) + "|");
                return;
            case QueryKind::Submission: return Submit(req.remote_addr, query.inf, res);
            case QueryKind::Table: {
                res.status = 200;
                res.set_content(TablePageHtml(store.Best(kTableRows)), "text/html; charset=utf-8");
                return;
            }
            case QueryKind::Unknown: return Text(res, 404, "Not found\n");
            case QueryKind::Malformed: return Text(res, 400, "ERR|bad query\n");
            case QueryKind::TooLong: return Text(res, 414, "ERR|query too long\n");
        }
    }

    void Submit(const std::string& address, const std::string& inf, httplib::Response& res) {
        if (!limiter.Allow(address, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        Steady::now().time_since_epoch())
                                        .count())) {
            res.set_header("Retry-After", "60");
            return Text(res, 429, "ERR|too many submissions\n");
        }
        const ParsedSubmission parsed = ParseSubmission(inf, config.key);
        if (parsed.error != SubmissionError::None)
            return Text(res, 400, std::string("ERR|bad ") + SubmissionErrorName(parsed.error) + "\n");
        const int64_t now = config.clock();
        NewScore score;
        const TokenCheck check = signer.Check(parsed.submission.token, now, score.nonce, score.keepUntil);
        if (check != TokenCheck::Valid) return Text(res, 403, std::string("ERR|token ") + TokenCheckName(check) + "\n");
        score.row = {parsed.submission.name, parsed.submission.score, parsed.submission.country, now};
        AddOutcome outcome;
        try {
            outcome = writer.Add(std::move(score));
        } catch (const std::exception& e) {
            log.Line(std::string("error: storing a score failed: ") + e.what());
            return Text(res, 503, "ERR|storage unavailable\n");
        }
        if (outcome == AddOutcome::TokenUsed) return Text(res, 403, "ERR|token used\n");
        Text(res, 200, "OK\n");
    }

    void Api(const httplib::Request& req, httplib::Response& res) {
        tRequestKind = "api";
        int limit = kTableRows;
        if (req.has_param("limit")) {
            const std::string text = req.get_param_value("limit");
            if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(text) < 1 || std::stoi(text) > kTableRows)
                return Text(res, 400, "ERR|limit must be 1 to 100\n");
            limit = std::stoi(text);
        }
        res.status = 200;
        res.set_content(TableJson(store.Best(limit)), "application/json");
    }

    void Maintenance() {
        // Used-marks of long-expired tokens can go: the tokens are refused
        // by their age alone.
        std::unique_lock lock(maintenanceMutex);
        for (;;) {
            try {
                store.ForgetUsedBefore(config.clock() - kUsedMarkSlackSeconds);
            } catch (const std::exception& e) {
                log.Line(std::string("error: forgetting old tokens failed: ") + e.what());
            }
            if (maintenanceWake.wait_for(lock, std::chrono::minutes(10), [this] { return stopping; })) return;
        }
    }
};

ScoreService::ScoreService(ServiceConfig config, ScoreStore& store, Log& log)
    : impl_(std::make_unique<Impl>(std::move(config), store, log)) {}

ScoreService::~ScoreService() = default;

int ScoreService::Bind(const std::string& host, int port) {
    if (port == 0) return impl_->http.bind_to_any_port(host);
    return impl_->http.bind_to_port(host, port) ? port : -1;
}

void ScoreService::Run() {
    impl_->runStarted = true;
    std::thread maintenance([this] { impl_->Maintenance(); });
    if (!impl_->stopRequested) impl_->http.listen_after_bind();
    impl_->runEnded = true;
    {
        std::lock_guard lock(impl_->maintenanceMutex);
        impl_->stopping = true;
    }
    impl_->maintenanceWake.notify_all();
    maintenance.join();
}

void ScoreService::Stop() {
    impl_->stopRequested = true;
    // Once Run has begun, wait until the server is listening (or Run is
    // over) so the stop reaches it.
    while (impl_->runStarted && !impl_->runEnded && !impl_->http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->http.stop();
}

}  // namespace kp::scores
