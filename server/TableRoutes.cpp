// The table for people and programs: the page (also at the game's own
// path), the JSON, and the page's pictures.
#include "server/ServiceImpl.h"

namespace kp::scores {

namespace {

// A refused table query, or nullopt.
std::optional<http::Response> TableQueryRefusal(const TableQuery& query, const char* kind) {
    // Each refusal gets the route's kind, for its accounting.
    const auto text = [kind](int status, std::string body) {
        http::Response res;
        res.status = status;
        res.body = std::move(body);
        res.kind = kind;
        return res;
    };
    // TooLong maps to 414, Malformed to a generic 400, and BadValue to a 400 carrying the parser's
    // own reason.
    switch (query.error) {
        case TableQueryError::None: return std::nullopt;
        case TableQueryError::TooLong: return text(414, "ERR|query too long\n");
        case TableQueryError::Malformed: return text(400, "ERR|bad query\n");
        case TableQueryError::BadValue: return text(400, "ERR|" + query.why + "\n");
    }
    // Reached only when error holds a value outside the enum.
    return text(400, "ERR|bad query\n");
}

}  // namespace

// Html() caches in the snapshot, so all requests for one query in a round render the page once.
void ScoreService::Impl::Page(const TableQuery& query, http::Reply reply, const char* kind) {
    ReadTable(query, std::move(reply), kind, [](TableReads::Snapshot& table) {
        http::Response res = Text(200, table.Html());
        res.contentType = "text/html; charset=utf-8";
        return res;
    });
}

void ScoreService::Impl::ScoresPage(http::Request& req, http::Reply reply) {
    constexpr const char* kind = "page";
    // Parsed as not the API, so a limit key is refused as malformed and pages keep kTableRows
    // rows.
    const TableQuery query = ParseTableQuery(req.query, false);
    if (auto refused = TableQueryRefusal(query, kind)) return reply(std::move(*refused));
    Page(query, std::move(reply), kind);
}

void ScoreService::Impl::Api(http::Request& req, http::Reply reply) {
    constexpr const char* kind = "api";
    const TableQuery query = ParseTableQuery(req.query, true);
    if (auto refused = TableQueryRefusal(query, kind)) return reply(std::move(*refused));
    ReadTable(query, std::move(reply), kind, [](TableReads::Snapshot& table) {
        http::Response res = Text(200, table.Json());
        res.contentType = "application/json";
        return res;
    });
}

void ScoreService::Impl::Static(http::Request& req, http::Reply reply) {
    const StaticFile* file = statics.Find(req.path);
    // Any query string on a picture answers 404, just like an unknown path.
    if (!file || !req.query.empty()) return reply(Text(404, "Not found\n", "static"));
    http::Response res;
    res.kind = "static";
    // The pictures change only with a new release: a day in caches, and
    // a cheap revalidation after.
    res.headers.emplace_back("Cache-Control", "public, max-age=86400");
    res.headers.emplace_back("ETag", file->etag);
    // A 304's headers replace the cached ones: it names the picture's type.
    res.contentType = file->contentType;
    // Exact string match against the file's ETag; a 304 carries the headers but no body.
    if (req.Header("If-None-Match") == file->etag) {
        res.status = 304;
        return reply(std::move(res));
    }
    res.body = file->body;
    reply(std::move(res));
}

// The waiter runs on a worker thread and holds its own copy of reply. A failed read and a throwing
// answer are both logged and become a 500. The route's kind is set last, so it overrides whatever
// Text chose.
void ScoreService::Impl::ReadTable(const TableQuery& query, http::Reply reply, const char* kind,
                                   std::function<http::Response(TableReads::Snapshot&)> answer) {
    const bool queued = tableReads.Add(
        query, [this, reply, kind, answer = std::move(answer)](TableReads::Snapshot* table, const std::string& error) {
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
    // Add refused the query before storing the waiter, so only this Busy answer is sent.
    if (!queued) reply(Busy(kind));
}

}  // namespace kp::scores
