#pragma once
// The service's HTTP/1.1 side: event driven (Boost.Beast's parser on Asio),
// so no thread waits on any one client. A few network threads each run
// their own connections; whatever may wait (the database) is handed to the
// caller's threads by the route and answered through a Reply.
//
// What a client cannot stretch or grow:
//  - the first request's head must be in within headTimeout of the
//    connection, a later one within headTimeout of its first byte, however
//    slowly the bytes come; a kept-alive connection may idle idleTimeout;
//    a body must be in within bodyTimeout; an answer out within
//    writeTimeout, a large one also at minWriteRate or faster; a route's
//    work is answered 503 after its deadline;
//  - a head is at most maxHeadBytes and maxHeadLines; a body (counted by
//    Content-Length or decoded from chunks) at most its route's maxBody;
//  - connections per listener and per client address are capped.
// Framing is strict: a declared body is read and checked, or the request
// refused and the connection closed, so body bytes are never taken for a
// request; transfer codings other than chunked, Content-Length beside
// chunked, a missing Host and an unknown Expect are refused. Range is
// ignored (answers are whole; the few large ones, the browser build's
// files, are held once in memory and shared). Pipelined requests are
// answered one by one, in order.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kp::scores::http {

using Clock = std::chrono::steady_clock;
using Headers = std::vector<std::pair<std::string, std::string>>;

enum class Method { Get, Head, Post, Put, Delete, Options, Other };

// Bodies any route takes unless it says otherwise; routes made for uploads
// raise their own.
inline constexpr size_t kDefaultMaxBody = 4096;

struct Request {
    Method method = Method::Get;
    std::string_view target;  // as sent: path and query
    std::string_view path;
    std::string_view query;  // after the "?", still encoded
    std::string body;        // the route's to take
    std::string_view remoteAddress;  // the connection's: "203.0.113.7", "2001:db8::1"
    // Whom the request is for: the connection's address, or, on a connection
    // from a trusted proxy, the address the proxy names in kClientHeader.
    std::string_view clientAddress;
    // A header's value, or empty; valid during the route's call only.
    std::string_view Header(std::string_view name) const;

    const void* fields = nullptr;  // the parser's, for Header
};

struct Response {
    int status = 200;
    std::string body;
    // Sent instead of body when set: a large file held in memory once,
    // which every answer shares rather than copies.
    std::shared_ptr<const std::string> sharedBody;
    std::string contentType = "text/plain; charset=utf-8";
    Headers headers;
    const char* kind = nullptr;  // for the log and metrics; the route's by default
    bool close = false;          // close the connection after this answer
};

// The header in which a trusted proxy names its client (nginx:
// `proxy_set_header X-Real-IP $remote_addr;`).
inline constexpr std::string_view kClientHeader = "X-Real-IP";

namespace detail {
class Connection;
}

// Answers one request: call it once, from any thread. A copy that is never
// called leaves the request to its route's deadline.
class Reply {
public:
    Reply(std::shared_ptr<detail::Connection> connection, uint64_t sequence)
        : connection_(std::move(connection)), sequence_(sequence) {}
    void operator()(Response response) const;

private:
    std::shared_ptr<detail::Connection> connection_;
    uint64_t sequence_;
};

struct Route {
    std::string path;  // matched whole, before any "?"
    bool prefix = false;  // matched by any path that begins with it
    std::vector<Method> methods{Method::Get};  // a GET route takes HEAD too
    const char* kind = "other";
    size_t maxBody = kDefaultMaxBody;
    // How long its body may take to come in; zero: the listener's bodyTimeout.
    Clock::duration bodyTimeout{};
    // From the request being read whole to its answer.
    Clock::duration deadline = std::chrono::seconds(10);
    // Runs on a network thread: answer at once, or hand the Reply on.
    // Request.method tells a HEAD, whose answer is sent without its body.
    std::function<void(Request&, Reply)> handle;
    // Requests whose bodies this route holds at once (being read, or being
    // worked on), over every connection; more are answered 503 before their
    // body is read. 0: no cap. Keeps the memory large bodies take bounded.
    size_t maxBodiesAtOnce = 0;
    std::shared_ptr<std::atomic<size_t>> bodiesHeld = std::make_shared<std::atomic<size_t>>(0);
    // Told, on a network thread, of a request refused 413 for its body
    // (the query as sent), before the refusal goes out.
    std::function<void(std::string_view query)> tooLarge;
    // Asked on a network thread once the head is in and the method is one
    // the route takes, before any body is read (and before one is refused
    // as too large): an answer refuses the request with it; nullopt lets it
    // on. The request has no body yet. Rate limits go here.
    std::function<std::optional<Response>(const Request&)> admit;
};

struct Limits {
    size_t maxConnections = 4096;
    size_t maxPerAddress = 64;  // 0: no cap per address; an IPv6 /64 counts as one
    // Proxies whose connections carry their client's address in
    // kClientHeader (canonical addresses, as CanonicalAddress gives them).
    std::vector<std::string> trustedProxies;
    size_t maxHeadBytes = 8192;
    size_t maxHeadLines = 100;  // the request line and the header lines
    size_t maxRequestsPerConnection = 1000;
    Clock::duration headTimeout = std::chrono::seconds(5);
    Clock::duration idleTimeout = std::chrono::seconds(5);
    Clock::duration bodyTimeout = std::chrono::seconds(10);
    Clock::duration writeTimeout = std::chrono::seconds(5);
    // Bytes a second a client must take a large answer at, beyond
    // writeTimeout: the browser build's megabytes go to slow lines too,
    // yet a client that stops reading still lets its connection go.
    size_t minWriteRate = 32 * 1024;
};

// Connections ended by a deadline, by what they were doing.
enum class Stalled { Idle, Head, Body, Work, Write, Count };

struct ListenerStats {
    std::string name;
    size_t open = 0;
    uint64_t accepted = 0;
    uint64_t refusedTotal = 0;       // over maxConnections
    uint64_t refusedPerAddress = 0;  // over maxPerAddress
};

struct Stats {
    std::vector<ListenerStats> listeners;
    uint64_t stalled[static_cast<int>(Stalled::Count)] = {};
    int networkThreads = 0;
};

class Server {
public:
    // answered: once per answer, on a network thread: the kind, the status
    // and the seconds from the request being read to the answer (0 for a
    // request refused before it was read).
    using Answered = std::function<void(const char* kind, int status, double seconds)>;

    Server(int networkThreads, Headers defaultHeaders, Answered answered);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds HOST:PORT (port 0: any free one) before Run; returns the port,
    // or -1. `name` labels its figures.
    int Listen(const std::string& name, const std::string& host, int port, std::vector<Route> routes,
               Limits limits);
    // Serves until Stop; then answers the requests already read (closing
    // their connections), drops idle connections and returns.
    void Run();
    // From any thread, any time (before Run too).
    void Stop();

    Stats GetStats() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::string_view MethodName(Method method);

}  // namespace kp::scores::http
