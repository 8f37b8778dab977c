/*
 * Builds the service's Impl: rate limiters from the config, public and admin route tables, metrics
 * for every kind an answer may carry, the HTTP server, the table reader, the worker pool and the
 * writer. It then fills in default clocks and loads, when they are configured, the static files,
 * the browser build and the verifier pool. Work that reads the store, such as serving replays or
 * metrics, goes through OffLoop onto the worker pool, which answers 503 when it cannot queue more.
 * Every answer is reported to Answered. Run keeps a maintenance thread going beside the server,
 * then stops and joins it once the server returns.
 */
#include "server/ScoreService.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "replay/ServiceProtocol.h"
#include "server/Query.h"
#include "server/ServiceImpl.h"

namespace kp::scores {

namespace {

// Table reads waiting for a worker beyond this are answered "busy" at once.
constexpr size_t kMaxQueuedReads = 1024;
// Table requests waiting for the next read of the table: one a connection
// at most, so this many connections may all wait.
constexpr size_t kMaxTableWaiters = 8192;

// Wall-clock seconds, the default for config.clock.
int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t SystemMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An end report's body, if any, is empty or a few bytes; anything more is
// not a game's.
constexpr size_t kMaxEndReportBody = 16;

// hardware_concurrency may report 0, so the count is clamped to 1 through 4: 16 CPUs give 4, and 0
// gives 1.
int DefaultNetworkThreads() {
    const unsigned cpus = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cpus, 1u, 4u));
}

// Kinds of the admin listener's requests: counted, never logged, so a
// monitor polling every second does not fill the log.
bool IsAdminKind(const char* kind) { return std::string_view(kind) == "healthz" || std::string_view(kind) == "metrics"; }

// Handed to the server, together with the thread count and the Answered callback, as its default
// headers.
http::Headers DefaultHeaders() {
    return {
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; form-action 'self'; "
         "frame-ancestors 'none'"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    };
}

// Every kind an answer may carry: the routes' own, and the game's path's
// by what its query asks.
std::vector<std::string> KindsOf(const std::vector<http::Route>& publicRoutes,
                                 const std::vector<http::Route>& adminRoutes) {
    // Lists the game query's kinds, then every route's kind, so that metrics has a slot for each
    // kind Answered may be given.
    std::vector<std::string> kinds;
    for (QueryKind k : {QueryKind::Availability, QueryKind::Submission, QueryKind::Table, QueryKind::Unknown,
                        QueryKind::Malformed, QueryKind::TooLong})
        kinds.emplace_back(QueryKindName(k));
    for (const auto* routes : {&publicRoutes, &adminRoutes})
        for (const http::Route& route : *routes) kinds.emplace_back(route.kind);
    return kinds;
}

// A kind whose limit is 0 or below gets no limiter, and LimitedAs reads a missing limiter as no
// limit.
std::map<std::string, std::unique_ptr<RateLimiter>, std::less<>> MakeLimiters(const RateLimits& limits) {
    std::map<std::string, std::unique_ptr<RateLimiter>, std::less<>> made;
    for (const auto& [kind, perMinute] : limits)
        if (perMinute > 0) made.emplace(kind, std::make_unique<RateLimiter>(perMinute));
    return made;
}

// Monotonic milliseconds, as RateLimiter::Take expects, so changes to the wall clock do not move
// any bucket.
int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

http::Response ScoreService::Impl::Text(int status, std::string body, const char* kind) {
    http::Response res;
    res.status = status;
    res.body = std::move(body);
    res.kind = kind;
    return res;
}

http::Response ScoreService::Impl::Busy(const char* kind) {
    // A 503 that asks the client to retry after 5 seconds, for work the pool could not queue.
    http::Response res = Text(503, "ERR|server busy\n", kind);
    res.headers.emplace_back("Retry-After", "5");
    return res;
}

ScoreService::Impl::Impl(ServiceConfig c, ScoreStore& s, Log& l)
    : config(std::move(c)),
      store(s),
      log(l),
      signer(config.secret),
      challenges(config.secret),
      limiters(MakeLimiters(config.rateLimits)),
      publicRoutes(PublicRoutes()),
      adminRoutes(AdminRoutes()),
      metrics(KindsOf(publicRoutes, adminRoutes)),
      server(config.networkThreads > 0 ? config.networkThreads : DefaultNetworkThreads(), DefaultHeaders(),
             [this](const char* kind, int status, double seconds) { Answered(kind, status, seconds); }),
      tableReads(s, work, [this] { return config.clock(); }, kMaxTableWaiters, !config.webDir.empty()),
      work(config.threads, kMaxQueuedReads),
      writer(s) {
    // clockMs is worked out before clock gets its default. When a clock is given, clockMs is
    // clock() × 1000, in whole seconds: 1700 s gives 1700000 ms. When neither is given, clockMs
    // reads the system clock in real milliseconds. Setting clock first would leave clockMs always
    // coarse.
    if (!config.clockMs)
        config.clockMs = config.clock ? std::function<int64_t()>([clock = config.clock] { return clock() * 1000; })
                                      : std::function<int64_t()>(SystemMilliseconds);
    if (!config.clock) config.clock = SystemSeconds;
    if (!config.staticDir.empty()) {
        std::string error;
        statics = StaticFiles::Load(config.staticDir, error);
        if (!error.empty()) log.Line("warning: the table page goes without its pictures: " + error);
    }
    if (!config.webDir.empty()) {
        web = WebFiles::Load(config.webDir);
        log.Line("the browser build: " + std::to_string(web->Count()) + " files from " + config.webDir +
                 " under /web/, and watch pages under /watch/");
        for (const std::string name : {"stage.js", "watch.js", "watch.css"})
            if (!web->Find("/web/" + name))
                log.Line("warning: the browser build has no " + name + ": its watch pages cannot play");
    }
    if (config.verifier.count > 0) {
        // The verifiers take the service's clock and secret unless their own are configured.
        if (!config.verifier.clock) config.verifier.clock = config.clock;
        if (config.verifier.secret.empty()) config.verifier.secret = config.secret;
        verifiers = std::make_unique<VerifierPool>(config.verifier, store, log);
    }
}

void ScoreService::Impl::Answered(const char* kind, int status, double seconds) {
    metrics.Answered(kind, status, seconds);
    if (IsAdminKind(kind)) return;
    char line[96];
    // Formats, for example, kind "upload", status 202 and 0.0123 s as "upload 202 12.30ms";
    // snprintf cuts a longer line to fit the buffer.
    std::snprintf(line, sizeof line, "%s %d %.2fms", kind, status, seconds * 1000.0);
    log.Line(line);
}

std::optional<http::Response> ScoreService::Impl::RateRefusal(RateLimiter& limiter, const char* kind,
                                                              const http::Request& req) {
    const RateLimiter::Verdict verdict = limiter.Take(req.clientAddress, SteadyMilliseconds());
    if (verdict.allowed) return std::nullopt;
    http::Response res = Text(429, "ERR|too many requests, try again later\n", kind);
    // The wait in seconds comes from the limiter's verdict, so the client knows when one request
    // will be taken again.
    res.headers.emplace_back("Retry-After", std::to_string(verdict.retryAfterSeconds));
    return res;
}

// Returns an empty Admission when the kind has no limiter, and callers test it as a bool. The
// returned function holds a raw pointer to the limiter, which is owned by the limiters map for as
// long as Impl lives.
ScoreService::Impl::Admission ScoreService::Impl::LimitedAs(const char* kind) {
    const auto found = limiters.find(std::string_view(kind));
    if (found == limiters.end()) return {};
    return [this, kind, limiter = found->second.get()](const http::Request& req) {
        return RateRefusal(*limiter, kind, req);
    };
}

std::vector<http::Route> ScoreService::Impl::PublicRoutes() {
    std::vector<http::Route> routes;
    const auto add = [&](std::string path, const char* kind, void (Impl::*handle)(http::Request&, http::Reply)) {
        http::Route& route = routes.emplace_back();
        route.path = std::move(path);
        // A path ending in '/' matches as a prefix: "/replays/" also takes "/replays/42".
        route.prefix = route.path.back() == '/';
        route.kind = kind;
        route.handle = [this, handle](http::Request& req, http::Reply reply) { (this->*handle)(req, std::move(reply)); };
        return &route;
    };
    // The game's path answers under the kind its query asks for; this one
    // is for what is refused before the query is looked at. Its limits are
    // those of what the query asks.
    http::Route* game = add("/cgi/version.pl", "game", &Impl::Script);
    std::map<QueryKind, Admission> byQuery;
    for (QueryKind k : {QueryKind::Availability, QueryKind::Submission})
        if (Admission limit = LimitedAs(QueryKindName(k))) byQuery.emplace(k, std::move(limit));
    if (!byQuery.empty())
        game->admit = [byQuery = std::move(byQuery)](const http::Request& req) -> std::optional<http::Response> {
            // The game route parses the query to choose its limit: an availability query draws on
            // the "availability" limiter and a submission on the "submission" one, while any other
            // kind goes unlimited.
            const auto limit = byQuery.find(ParseQuery(req.query).kind);
            return limit == byQuery.end() ? std::nullopt : limit->second(req);
        };
    add("/api/scores", "api", &Impl::Api);
    add("/scores", "page", &Impl::ScoresPage);
    add("/static/", "static", &Impl::Static);
    add("/replays/", "replay", &Impl::ServeReplay);
    // Answered 404 without the browser build, yet counted as theirs.
    add("/web/", "web", &Impl::ServeWeb);
    add("/watch/", "watch", &Impl::Watch);
    add("/play/", "play", &Impl::Play);
    if (config.takesReplays) {
        // Challenges and end reports count only for replays: a service that
        // takes none answers neither, and its games go unchallenged.
        http::Route* challenge = add(protocol::kChallengePath, "challenge", &Impl::GiveChallenge);
        challenge->admit = LimitedAs("challenge");
        http::Route* end = add(protocol::kGameEndPath, "game-end", &Impl::GameEnd);
        end->methods = {http::Method::Post};
        end->maxBody = kMaxEndReportBody;
        end->admit = LimitedAs("game-end");
        http::Route* upload = add(protocol::kReplayUploadPath, "upload", &Impl::Upload);
        upload->methods = {http::Method::Post};
        upload->maxBody = protocol::kMaxReplayBytes;
        // At most 16 MiB of replays in memory, whatever strangers send.
        upload->maxBodiesAtOnce = 64;
        // A quarter of a megabyte over a slow line.
        upload->bodyTimeout = std::chrono::seconds(30);
        // Only the query reaches this callback; the oversized body is not handed over.
        upload->tooLarge = [this](std::string_view query) { UploadTooLarge(query); };
        if (Admission limit = LimitedAs("upload"))
            upload->admit = [this, limit = std::move(limit)](const http::Request& req) {
                auto refused = limit(req);
                // A rate refusal of an upload is also counted among the refused uploads.
                if (refused) CountRefusedUpload(UploadRefusal::RateLimited);
                return refused;
            };
    }
    return routes;
}

std::vector<http::Route> ScoreService::Impl::AdminRoutes() {
    http::Route health;
    health.path = "/healthz";
    health.kind = "healthz";
    // A database that takes longer than this is as good as down.
    health.deadline = std::chrono::seconds(3);
    health.handle = [this](http::Request&, http::Reply reply) { Health(std::move(reply)); };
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

void ScoreService::Impl::OffLoop(http::Reply reply, const char* kind, std::function<http::Response()> job) {
    // The job runs on the worker pool. An exception in it is logged and answered 500, and the kind
    // is set on every answer, so jobs need not pass one to Text.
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
    // When the pool refuses the job, the client gets Busy under the same kind.
    if (!queued) reply(Busy(kind));
}

ScoreService::ScoreService(ServiceConfig config, ScoreStore& store, Log& log)
    : impl_(std::make_unique<Impl>(std::move(config), store, log)) {}

ScoreService::~ScoreService() = default;

int ScoreService::Bind(const std::string& host, int port) {
    http::Limits limits;
    // The public listener's limits come from the config, while the admin listener uses fixed ones
    // and no trusted proxies.
    limits.maxConnections = impl_->config.maxConnections;
    limits.maxPerAddress = impl_->config.maxPerAddress;
    limits.trustedProxies = impl_->config.trustedProxies;
    return impl_->server.Listen("public", host, port, impl_->publicRoutes, limits);
}

int ScoreService::BindAdmin(const std::string& host, int port) {
    http::Limits limits;
    limits.maxConnections = 64;
    limits.maxPerAddress = 16;
    return impl_->server.Listen("admin", host, port, impl_->adminRoutes, limits);
}

void ScoreService::Run() {
    std::thread maintenance([this] { impl_->Maintenance(); });
    impl_->server.Run();
    {
        // stopping is set under maintenanceMutex before the notify, so a waiter that checks it
        // under the same mutex cannot miss the wake.
        std::lock_guard lock(impl_->maintenanceMutex);
        impl_->stopping = true;
    }
    impl_->maintenanceWake.notify_all();
    maintenance.join();
}

void ScoreService::Stop() { impl_->server.Stop(); }

VerifierPool* ScoreService::Verifiers() { return impl_->verifiers.get(); }

}  // namespace kp::scores
