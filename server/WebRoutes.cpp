// The game's browser build under /web/, the pages that play verified games
// with it under /watch/ and the whole game at /play/; all 404 without --web.
#include "server/Negotiation.h"
#include "server/ServiceImpl.h"
#include "server/WatchPage.h"

namespace kp::scores {

namespace {

http::Response WatchMissing() {
    http::Response res;
    res.status = 404;
    res.body = WatchMissingHtml();
    res.contentType = "text/html; charset=utf-8";
    return res;
}

// One of the build's files in the form the client takes, or a 304 when
// its cached copy is that form.
http::Response FileAnswer(const WebFile& file, const http::Request& req, const char* kind, const char* cacheControl) {
    const WebFile::Form form = file.For(req.Header("Accept-Encoding"));
    http::Response res;
    res.kind = kind;
    res.headers.emplace_back("Cache-Control", cacheControl);
    res.headers.emplace_back("ETag", form.body->etag);
    // Caches keep each form apart, even the plain one.
    if (file.Compressed()) res.headers.emplace_back("Vary", "Accept-Encoding");
    if (form.encoding) res.headers.emplace_back("Content-Encoding", form.encoding);
    // A 304's headers replace the cached ones, so it carries the file's
    // type too: a cached .wasm must stay application/wasm to be compiled.
    res.contentType = file.contentType;
    if (EtagMatches(req.Header("If-None-Match"), form.body->etag)) {
        res.status = 304;
        return res;
    }
    res.sharedBody = form.body->bytes;
    return res;
}

}  // namespace

void ScoreService::Impl::ServeWeb(http::Request& req, http::Reply reply) {
    constexpr const char* kind = "web";
    // A query is ignored: a loader may add one to get past a cache.
    const WebFile* file = web ? web->Find(req.path) : nullptr;
    if (!file) return reply(Text(404, "Not found\n", kind));
    // The build changes only with a release, as the pictures do: a day in
    // caches, and a cheap revalidation after.
    reply(FileAnswer(*file, req, kind, "public, max-age=86400"));
}

void ScoreService::Impl::Play(http::Request& req, http::Reply reply) {
    constexpr const char* kind = "play";
    // The whole game, a page of the build itself.
    const WebFile* file = web && req.path == "/play/" ? web->Find("/web/play.html") : nullptr;
    if (!file) {
        http::Response res = WatchMissing();
        res.kind = kind;
        return reply(std::move(res));
    }
    // Always asked again, so a new release's page comes with its own files.
    http::Response res = FileAnswer(*file, req, kind, "no-cache");
    // The watch pages' policy: the build's script and WebAssembly, nothing else.
    res.headers.emplace_back("Content-Security-Policy", kWatchPagePolicy);
    reply(std::move(res));
}

void ScoreService::Impl::Watch(http::Request& req, http::Reply reply) {
    constexpr const char* kind = "watch";
    const std::optional<int64_t> id = ReplayIdIn(req.path, "/watch/");
    if (!web || !id || !req.query.empty()) {
        http::Response res = WatchMissing();
        res.kind = kind;
        return reply(std::move(res));
    }
    OffLoop(std::move(reply), kind, [this, replayId = *id] {
        const std::optional<ScoreRow> row = store.ReplayRow(replayId);
        if (!row) return WatchMissing();
        http::Response res = Text(200, WatchPageHtml(*row));
        res.contentType = "text/html; charset=utf-8";
        // The page runs the build's scripts and WebAssembly, which the
        // table's policy forbids; the 404 page keeps that one, as it has
        // no script and an inline style.
        res.headers.emplace_back("Content-Security-Policy", kWatchPagePolicy);
        return res;
    });
}

}  // namespace kp::scores
