#include "server/ScoreService.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <thread>

#include "server/BatchWriter.h"
#include "server/HttpCore.h"
#include "server/Metrics.h"
#include "server/Query.h"
#include "server/RateLimiter.h"
#include "server/Submission.h"
#include "server/StaticFiles.h"
#include "server/TablePage.h"
#include "server/Token.h"
#include "server/WorkQueue.h"

namespace kp::scores {

namespace {

using Steady = std::chrono::steady_clock;

constexpr const char* kServiceName = "kelpmoor-scores";
constexpr const char* kServiceVersion = "1";
// Used-marks are kept an hour past their token's end, against clocks that
// disagree between instances.
constexpr int64_t kUsedMarkSlackSeconds = 3600;
// Table reads waiting for a worker beyond this are answered "busy" at once.
constexpr size_t kMaxQueuedReads = 1024;
// Table requests waiting for the next read of the table: one a connection
// at most, so this many connections may all wait.
constexpr size_t kMaxTableWaiters = 8192;

http::Response Text(int status, std::string body, const char* kind = nullptr) {
    http::Response res;
    res.status = status;
    res.body = std::move(body);
    res.kind = kind;
    return res;
}

http::Response Busy(const char* kind) {
    http::Response res = Text(503, "ERR|server busy\n", kind);
    res.headers.emplace_back("Retry-After", "5");
    return res;
}

int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int DefaultNetworkThreads() {
    const unsigned cpus = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cpus, 1u, 4u));
}

// Kinds of the admin listener's requests: counted, never logged, so a
// monitor polling every second does not fill the log.
bool IsAdminKind(const char* kind) { return std::string_view(kind) == "healthz" || std::string_view(kind) == "metrics"; }

// Table reads that arrive while one is under way wait for the next, which
// answers them all: a flood of table requests costs one database read (and
// one page) per round and per filter, yet every answer comes from a read
// begun after its request arrived, so a client sees its own score the
// moment it is verified.
class TableReads {
public:
    struct Snapshot {
        TableView view;
        std::string html;
        std::string json;

        const std::string& Html() {
            if (html.empty()) html = TablePageHtml(view);
            return html;
        }
        const std::string& Json() {
            if (json.empty()) json = TableJson(view);
            return json;
        }
    };
    // On a worker thread: the snapshot, or (snapshot null) why there is none.
    using Waiter = std::function<void(Snapshot* snapshot, const std::string& error)>;

    TableReads(ScoreStore& store, WorkQueue& work, std::function<int64_t()> clock)
        : store_(store), work_(work), clock_(std::move(clock)) {}

    // False when too many wait already.
    bool Add(const TableQuery& query, Waiter waiter) {
        {
            std::lock_guard lock(mutex_);
            if (count_ >= kMaxTableWaiters) return false;
            auto& group = waiting_[Key(query)];
            group.query = query;
            group.waiters.push_back(std::move(waiter));
            ++count_;
            if (reading_) return true;
            reading_ = true;
        }
        if (!work_.Post([this] { Rounds(); })) FailAll("the service is stopping");
        return true;
    }

    size_t Waiting() const {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    struct Group {
        TableQuery query;
        std::vector<Waiter> waiters;
    };

    static std::string Key(const TableQuery& q) {
        return std::to_string(q.all) + "|" + std::to_string(static_cast<int>(q.period)) + "|" + q.country + "|" +
               q.name + "|" + std::to_string(q.page) + "|" + std::to_string(q.limit);
    }

    void Rounds() {
        for (;;) {
            std::map<std::string, Group> round;
            {
                std::lock_guard lock(mutex_);
                round.swap(waiting_);
                count_ = 0;
                if (round.empty()) {
                    reading_ = false;
                    return;
                }
            }
            const int64_t now = clock_();
            for (auto& [key, group] : round) {
                Snapshot snapshot;
                std::string error;
                try {
                    snapshot.view.query = group.query;
                    const TableFilter filter = FilterFor(group.query, now);
                    snapshot.view.rows = store_.Table(filter);
                    snapshot.view.total = store_.Count(filter);
                    if (!group.query.name.empty()) snapshot.view.player = store_.BestOf(group.query.name, filter);
                } catch (const std::exception& e) {
                    error = e.what();
                }
                for (Waiter& w : group.waiters) w(error.empty() ? &snapshot : nullptr, error);
            }
        }
    }

    void FailAll(const std::string& why) {
        std::map<std::string, Group> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(waiting_);
            count_ = 0;
            reading_ = false;
        }
        for (auto& [key, group] : all)
            for (Waiter& w : group.waiters) w(nullptr, why);
    }

    ScoreStore& store_;
    WorkQueue& work_;
    std::function<int64_t()> clock_;
    mutable std::mutex mutex_;
    std::map<std::string, Group> waiting_;
    size_t count_ = 0;
    bool reading_ = false;
};

}  // namespace

struct ScoreService::Impl {
    ServiceConfig config;
    ScoreStore& store;
    Log& log;
    TokenSigner signer;
    RateLimiter limiter;
    Metrics metrics;
    // Declared before what answers through it, so it is destroyed last; the
    // worker threads finish their jobs (table reads among them) before the
    // table reads go.
    http::Server server;
    TableReads tableReads;
    WorkQueue work;
    BatchWriter writer;
    std::unique_ptr<VerifierPool> verifiers;
    StaticFiles statics;

    std::mutex maintenanceMutex;
    std::condition_variable maintenanceWake;
    bool stopping = false;

    static http::Headers DefaultHeaders() {
        return {
            {"X-Content-Type-Options", "nosniff"},
            {"Content-Security-Policy",
             "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; form-action 'self'; "
             "frame-ancestors 'none'"},
            {"Referrer-Policy", "no-referrer"},
            {"Cache-Control", "no-store"},
        };
    }

    Impl(ServiceConfig c, ScoreStore& s, Log& l)
        : config(std::move(c)),
          store(s),
          log(l),
          signer(config.secret),
          limiter(config.ratePerMinute),
          server(config.networkThreads > 0 ? config.networkThreads : DefaultNetworkThreads(), DefaultHeaders(),
                 [this](const char* kind, int status, double seconds) { Answered(kind, status, seconds); }),
          tableReads(s, work, [this] { return config.clock(); }),
          work(config.threads, kMaxQueuedReads),
          writer(s) {
        if (!config.clock) config.clock = SystemSeconds;
        if (!config.staticDir.empty()) {
            std::string error;
            statics = StaticFiles::Load(config.staticDir, error);
            if (!error.empty()) log.Line("warning: the table page goes without its pictures: " + error);
        }
        if (config.verifier.count > 0) {
            if (!config.verifier.clock) config.verifier.clock = config.clock;
            verifiers = std::make_unique<VerifierPool>(config.verifier, store, log);
        }
    }

    void Answered(const char* kind, int status, double seconds) {
        metrics.Answered(kind, status, seconds);
        if (IsAdminKind(kind)) return;
        char line[96];
        std::snprintf(line, sizeof line, "%s %d %.2fms", kind, status, seconds * 1000.0);
        log.Line(line);
    }

    std::vector<http::Route> PublicRoutes() {
        http::Route script;
        script.path = "/cgi/version.pl";
        script.handle = [this](http::Request& req, http::Reply reply) { Script(req, std::move(reply)); };
        http::Route api;
        api.path = "/api/scores";
        api.kind = "api";
        api.handle = [this](http::Request& req, http::Reply reply) { Api(req, std::move(reply)); };
        http::Route page;
        page.path = "/scores";
        page.kind = "page";
        page.handle = [this](http::Request& req, http::Reply reply) { ScoresPage(req, std::move(reply)); };
        http::Route pictures;
        pictures.path = "/static/";
        pictures.prefix = true;
        pictures.kind = "static";
        pictures.handle = [this](http::Request& req, http::Reply reply) { Static(req, std::move(reply)); };
        std::vector<http::Route> routes{script, api, page, pictures};
        http::Route replay;
        replay.path = "/replays/";
        replay.prefix = true;
        replay.kind = "replay";
        replay.handle = [this](http::Request& req, http::Reply reply) { ServeReplay(req, std::move(reply)); };
        routes.push_back(replay);
        if (config.takesReplays) {
            http::Route upload;
            upload.path = "/api/replays";
            upload.methods = {http::Method::Post};
            upload.kind = "upload";
            upload.maxBody = kMaxReplayBytes;
            // At most 16 MiB of replays in memory, whatever strangers send.
            upload.maxBodiesAtOnce = 64;
            // A quarter of a megabyte over a slow line.
            upload.bodyTimeout = std::chrono::seconds(30);
            upload.handle = [this](http::Request& req, http::Reply reply) { Upload(req, std::move(reply)); };
            upload.tooLarge = [this](std::string_view query) { UploadTooLarge(query); };
            routes.push_back(upload);
        }
        return routes;
    }

    std::vector<http::Route> AdminRoutes() {
        http::Route health;
        health.path = "/healthz";
        health.kind = "healthz";
        // A database that takes longer than this is as good as down.
        health.deadline = std::chrono::seconds(3);
        health.handle = [this](http::Request&, http::Reply reply) {
            OffLoop(std::move(reply), "healthz", [this] {
                try {
                    store.Best(1);
                } catch (const std::exception& e) {
                    log.Line(std::string("error: health check: the database failed: ") + e.what());
                    return Text(503, "ERR|database unavailable\n");
                }
                return Text(200, "OK\n");
            });
        };
        http::Route metricsRoute;
        metricsRoute.path = "/metrics";
        metricsRoute.kind = "metrics";
        metricsRoute.handle = [this](http::Request&, http::Reply reply) {
            // Off the loop: the replay queue's depth is read from the database.
            OffLoop(std::move(reply), "metrics", [this] {
                http::Response res = Text(200, MetricsText());
                res.contentType = "text/plain; version=0.0.4; charset=utf-8";
                return res;
            });
        };
        return {health, metricsRoute};
    }

    // Runs job on a worker thread and answers with what it returns; an
    // exception is logged and answered 500.
    void OffLoop(http::Reply reply, const char* kind, std::function<http::Response()> job) {
        const bool queued = work.Post([this, reply, kind, job = std::move(job)] {
            http::Response res;
            try {
                res = job();
            } catch (const std::exception& e) {
                log.Line(std::string("error: ") + e.what());
                res = Text(500, "ERR|internal error\n");
            }
            res.kind = kind;
            reply(std::move(res));
        });
        if (!queued) reply(Busy(kind));
    }

    void Script(http::Request& req, http::Reply reply) {
        const Query query = ParseQuery(req.query);
        const char* kind = QueryKindName(query.kind);
        switch (query.kind) {
            case QueryKind::Availability: {
                http::Response res = Text(200,
                                          std::string("OK|") + kServiceName + "|" + kServiceVersion + "|" +
                                              std::to_string(kTokenLifetimeSeconds) + "|" +
                                              signer.Issue(config.clock()) + "|",
                                          kind);
                // In a header, so the body stays what every game reads.
                if (config.takesReplays) res.headers.emplace_back(kReplaysHeader, kReplaysVersion);
                return reply(std::move(res));
            }
            case QueryKind::Submission: {
                if (req.method == http::Method::Head) {
                    // A HEAD is a look, never a store.
                    http::Response res = Text(405, "ERR|a submission is a GET\n", kind);
                    res.headers.emplace_back("Allow", "GET");
                    return reply(std::move(res));
                }
                return Submit(req.remoteAddress, query.inf, std::move(reply));
            }
            case QueryKind::Table: return Page(TableQuery{}, std::move(reply), kind);
            case QueryKind::Unknown: return reply(Text(404, "Not found\n", kind));
            case QueryKind::Malformed: return reply(Text(400, "ERR|bad query\n", kind));
            case QueryKind::TooLong: return reply(Text(414, "ERR|query too long\n", kind));
        }
    }

    void Submit(std::string_view address, const std::string& inf, http::Reply reply) {
        constexpr const char* kind = "submission";
        const int64_t nowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch()).count();
        if (!limiter.Allow(std::string(address), nowMs)) {
            http::Response res = Text(429, "ERR|too many submissions\n", kind);
            res.headers.emplace_back("Retry-After", "60");
            return reply(std::move(res));
        }
        const ParsedSubmission parsed = ParseSubmission(inf, config.key);
        if (parsed.error != SubmissionError::None)
            return reply(Text(400, std::string("ERR|bad ") + SubmissionErrorName(parsed.error) + "\n", kind));
        const int64_t now = config.clock();
        NewScore score;
        const TokenCheck check = signer.Check(parsed.submission.token, now, score.nonce, score.keepUntil);
        if (check != TokenCheck::Valid)
            return reply(Text(403, std::string("ERR|token ") + TokenCheckName(check) + "\n", kind));
        score.row = {parsed.submission.name, parsed.submission.score, parsed.submission.country, now};
        auto failed = [this, kind](const std::exception& e) {
            log.Line(std::string("error: storing a score failed: ") + e.what());
            return Text(503, "ERR|storage unavailable\n", kind);
        };
        try {
            // Answered from the writer's thread once the batch is committed.
            writer.AddAsync(std::move(score), [reply, failed](AddOutcome outcome, std::exception_ptr error) {
                if (error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        return reply(failed(e));
                    } catch (...) {
                        return reply(failed(std::runtime_error("unknown error")));
                    }
                }
                if (outcome == AddOutcome::TokenUsed) return reply(Text(403, "ERR|token used\n", kind));
                reply(Text(200, "OK\n", kind));
            });
        } catch (const std::exception& e) {
            reply(failed(e));
        }
    }

    // The nonce of an upload's token, or empty with the refusal answered.
    std::string UploadNonce(std::string_view rawQuery, std::string& refusal) {
        const std::string token = ParseUploadQuery(rawQuery);
        if (token.empty()) {
            refusal = "ERR|bad query\n";
            return {};
        }
        std::string nonce;
        int64_t keepUntil = 0;
        const TokenCheck check =
            signer.Check(token, config.clock(), nonce, keepUntil, kTokenLifetimeSeconds + kUploadGraceSeconds);
        if (check != TokenCheck::Valid) refusal = std::string("ERR|token ") + TokenCheckName(check) + "\n";
        return check == TokenCheck::Valid ? nonce : std::string();
    }

    void Upload(http::Request& req, http::Reply reply) {
        constexpr const char* kind = "upload";
        std::string refusal;
        const std::string nonce = UploadNonce(req.query, refusal);
        if (nonce.empty())
            return reply(Text(refusal.find("token") != std::string::npos ? 403 : 400, refusal, kind));
        // The media type, whatever parameters follow it, in any case.
        std::string type(req.Header("Content-Type").substr(0, req.Header("Content-Type").find(';')));
        while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
        for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (type != "application/x-kelpmoor-replay" && type != "application/octet-stream")
            return reply(Text(415, "ERR|a replay is application/x-kelpmoor-replay\n", kind));
        // Nothing of the replay is looked at here: it is read only by a
        // verifier, in a process of its own.
        OffLoop(std::move(reply), kind, [this, nonce, body = std::move(req.body)] {
            const int64_t now = config.clock();
            const UploadResult result = store.AddReplay(nonce, body, now, config.queueLimit);
            const auto refuse = [&](int status, const std::string& why) {
                store.RecordRefusedUpload(nonce, static_cast<int64_t>(body.size()), why, now, false);
                return Text(status, "ERR|" + why + "\n");
            };
            switch (result.outcome) {
                case UploadOutcome::Queued:
                    if (verifiers) verifiers->Wake();
                    return Text(202, "OK|queued|" + std::to_string(result.replayId) + "\n");
                case UploadOutcome::NoSubmission: return refuse(404, "no accepted submission for this token");
                case UploadOutcome::AlreadySent: return refuse(409, "a replay was sent for this token already");
                case UploadOutcome::QueueFull: {
                    http::Response res = refuse(503, "the verification queue is full");
                    res.headers.emplace_back("Retry-After", "60");
                    return res;
                }
            }
            return Text(500, "ERR|internal error\n");
        });
    }

    void UploadTooLarge(std::string_view query) {
        std::string refusal;
        const std::string nonce = UploadNonce(query, refusal);
        if (nonce.empty()) return;
        // Kept, so the player's score says why it never shows.
        work.Post([this, nonce] {
            try {
                store.RecordRefusedUpload(nonce, -1,
                                          "the replay is over the " + std::to_string(kMaxReplayBytes / 1024) + " KiB cap",
                                          config.clock(), true);
            } catch (const std::exception& e) {
                log.Line(std::string("error: ") + e.what());
            }
        });
    }

    void ServeReplay(http::Request& req, http::Reply reply) {
        constexpr const char* kind = "replay";
        const std::string_view id = req.path.substr(std::string_view("/replays/").size());
        if (!req.query.empty() || id.empty() || id.size() > 15 || id.front() == '0' ||
            id.find_first_not_of("0123456789") != std::string_view::npos)
            return reply(Text(404, "Not found\n", kind));
        OffLoop(std::move(reply), kind, [this, replayId = std::stoll(std::string(id))] {
            const std::optional<ServedReplay> found = store.Replay(replayId);
            if (!found) return Text(404, "Not found\n");
            http::Response res = Text(200, found->body);
            res.contentType = "application/x-kelpmoor-replay";
            std::string name;
            for (char c : found->name)
                if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
            res.headers.emplace_back("Content-Disposition", "attachment; filename=\"kelpmoor-raid_" +
                                                                 UtcDate(found->created) + "_" + name + "_score-" +
                                                                 std::to_string(found->score) + ".kpreplay\"");
            // A verified replay never changes.
            res.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
            return res;
        });
    }

    void Page(const TableQuery& query, http::Reply reply, const char* kind) {
        ReadTable(query, std::move(reply), kind, [](TableReads::Snapshot& table) {
            http::Response res = Text(200, table.Html());
            res.contentType = "text/html; charset=utf-8";
            return res;
        });
    }

    // A refused table query, or nullopt.
    static std::optional<http::Response> TableQueryRefusal(const TableQuery& query, const char* kind) {
        switch (query.error) {
            case TableQueryError::None: return std::nullopt;
            case TableQueryError::TooLong: return Text(414, "ERR|query too long\n", kind);
            case TableQueryError::Malformed: return Text(400, "ERR|bad query\n", kind);
            case TableQueryError::BadValue: return Text(400, "ERR|" + query.why + "\n", kind);
        }
        return Text(400, "ERR|bad query\n", kind);
    }

    void ScoresPage(http::Request& req, http::Reply reply) {
        constexpr const char* kind = "page";
        const TableQuery query = ParseTableQuery(req.query, false);
        if (auto refused = TableQueryRefusal(query, kind)) return reply(std::move(*refused));
        Page(query, std::move(reply), kind);
    }

    void Api(http::Request& req, http::Reply reply) {
        constexpr const char* kind = "api";
        const TableQuery query = ParseTableQuery(req.query, true);
        if (auto refused = TableQueryRefusal(query, kind)) return reply(std::move(*refused));
        ReadTable(query, std::move(reply), kind, [](TableReads::Snapshot& table) {
            http::Response res = Text(200, table.Json());
            res.contentType = "application/json";
            return res;
        });
    }

    void Static(http::Request& req, http::Reply reply) {
        const StaticFile* file = statics.Find(req.path);
        if (!file || !req.query.empty()) return reply(Text(404, "Not found\n", "static"));
        http::Response res;
        res.kind = "static";
        // The pictures change only with a new release: a day in caches, and
        // a cheap revalidation after.
        res.headers.emplace_back("Cache-Control", "public, max-age=86400");
        res.headers.emplace_back("ETag", file->etag);
        if (req.Header("If-None-Match") == file->etag) {
            res.status = 304;
            return reply(std::move(res));
        }
        res.body = file->body;
        res.contentType = file->contentType;
        reply(std::move(res));
    }

    void ReadTable(const TableQuery& query, http::Reply reply, const char* kind,
                   std::function<http::Response(TableReads::Snapshot&)> answer) {
        const bool queued =
            tableReads.Add(query, [this, reply, kind, answer = std::move(answer)](TableReads::Snapshot* table,
                                                                          const std::string& error) {
                http::Response res;
                if (table) {
                    try {
                        res = answer(*table);
                    } catch (const std::exception& e) {
                        log.Line(std::string("error: ") + e.what());
                        res = Text(500, "ERR|internal error\n");
                    }
                } else {
                    log.Line("error: " + error);
                    res = Text(500, "ERR|internal error\n");
                }
                res.kind = kind;
                reply(std::move(res));
            });
        if (!queued) reply(Busy(kind));
    }

    std::string MetricsText() {
        std::string out = metrics.Text();
        const http::Stats stats = server.GetStats();
        MetricHeader(out, "kelpmoor_scores_connections_open", "gauge", "Connections open now, by listener.");
        for (const auto& l : stats.listeners)
            MetricLine(out, "kelpmoor_scores_connections_open", "listener=\"" + l.name + "\"",
                       static_cast<double>(l.open));
        MetricHeader(out, "kelpmoor_scores_connections_accepted_total", "counter", "Connections taken, by listener.");
        for (const auto& l : stats.listeners)
            MetricLine(out, "kelpmoor_scores_connections_accepted_total", "listener=\"" + l.name + "\"",
                       static_cast<double>(l.accepted));
        MetricHeader(out, "kelpmoor_scores_connections_refused_total", "counter",
                     "Connections turned away with 503: over the listener's cap, or over the cap per client address.");
        for (const auto& l : stats.listeners) {
            MetricLine(out, "kelpmoor_scores_connections_refused_total",
                       "listener=\"" + l.name + "\",reason=\"total\"", static_cast<double>(l.refusedTotal));
            MetricLine(out, "kelpmoor_scores_connections_refused_total",
                       "listener=\"" + l.name + "\",reason=\"per_address\"",
                       static_cast<double>(l.refusedPerAddress));
        }
        MetricHeader(out, "kelpmoor_scores_connections_timed_out_total", "counter",
                     "Connections ended by a deadline, by what was awaited.");
        static constexpr const char* kStalled[] = {"idle", "head", "body", "work", "write"};
        for (int i = 0; i < static_cast<int>(http::Stalled::Count); ++i)
            MetricLine(out, "kelpmoor_scores_connections_timed_out_total", std::string("phase=\"") + kStalled[i] + "\"",
                       static_cast<double>(stats.stalled[i]));
        MetricHeader(out, "kelpmoor_scores_queue_depth", "gauge",
                     "Work waiting or under way: table reads for the worker threads, scores for the next commit.");
        MetricLine(out, "kelpmoor_scores_queue_depth", "queue=\"read\"",
                   static_cast<double>(work.Depth() + tableReads.Waiting()));
        MetricLine(out, "kelpmoor_scores_queue_depth", "queue=\"store\"", static_cast<double>(writer.Depth()));
        QueueDepth replays;
        try {
            replays = store.Queue();
        } catch (const std::exception& e) {
            log.Line(std::string("error: reading the replay queue failed: ") + e.what());
        }
        MetricLine(out, "kelpmoor_scores_queue_depth", "queue=\"replay\"", static_cast<double>(replays.queued));
        MetricLine(out, "kelpmoor_scores_queue_depth", "queue=\"verifying\"", static_cast<double>(replays.running));
        MetricHeader(out, "kelpmoor_scores_verifications_total", "counter",
                     "Replays this instance's verifiers finished, by outcome.");
        MetricLine(out, "kelpmoor_scores_verifications_total", "outcome=\"verified\"",
                   verifiers ? static_cast<double>(verifiers->Verified()) : 0.0);
        MetricLine(out, "kelpmoor_scores_verifications_total", "outcome=\"refused\"",
                   verifiers ? static_cast<double>(verifiers->Refused()) : 0.0);
        MetricHeader(out, "kelpmoor_scores_threads", "gauge", "Threads, by task.");
        MetricLine(out, "kelpmoor_scores_threads", "task=\"network\"", stats.networkThreads);
        MetricLine(out, "kelpmoor_scores_threads", "task=\"read\"", work.Threads());
        MetricLine(out, "kelpmoor_scores_threads", "task=\"verify\"", config.verifier.count);
        return out;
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
    http::Limits limits;
    limits.maxConnections = impl_->config.maxConnections;
    limits.maxPerAddress = impl_->config.maxPerAddress;
    return impl_->server.Listen("public", host, port, impl_->PublicRoutes(), limits);
}

int ScoreService::BindAdmin(const std::string& host, int port) {
    http::Limits limits;
    limits.maxConnections = 64;
    limits.maxPerAddress = 16;
    return impl_->server.Listen("admin", host, port, impl_->AdminRoutes(), limits);
}

void ScoreService::Run() {
    std::thread maintenance([this] { impl_->Maintenance(); });
    impl_->server.Run();
    {
        std::lock_guard lock(impl_->maintenanceMutex);
        impl_->stopping = true;
    }
    impl_->maintenanceWake.notify_all();
    maintenance.join();
}

void ScoreService::Stop() { impl_->server.Stop(); }

VerifierPool* ScoreService::Verifiers() { return impl_->verifiers.get(); }

}  // namespace kp::scores
