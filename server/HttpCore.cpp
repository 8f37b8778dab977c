/*
 * A small HTTP/1.x server built on Boost.Asio and Beast, in which each network thread runs its own
 * io_context and listeners hand accepted sockets to those threads in turn. Server::Impl::Admit
 * enforces a listener's caps, on open connections overall and per address or /64, before a
 * Connection is made on the chosen thread. The Connection walks each request through phases (idle,
 * head, body, work, writing, linger) with a single deadline, which each thread's periodic Sweep
 * checks instead of per-socket timers. Routes judge the head first (method, admit hook, body
 * limits) and then get the whole request, answering through a Reply that may be called from any
 * thread. Stop closes the listeners and lets each thread finish what it is answering before its
 * io_context stops.
 */
#include "server/HttpCore.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "server/ClientAddress.h"

namespace kp::scores::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// How often each network thread looks for connections past their deadline.
constexpr auto kSweepEvery = std::chrono::milliseconds(250);
// After a last answer the connection is half closed and what the client
// still sends is read and dropped for a while, so the answer is not lost to
// a reset (a client often still sends the rest of a refused request).
constexpr auto kLingerTimeout = std::chrono::seconds(2);
// Once this many bytes have been read while lingering, the connection is closed at once instead of
// waiting out kLingerTimeout.
constexpr size_t kMaxLingerBytes = 1 << 20;
// Each read takes at most this much. The buffer holds one head's limit plus one chunk, so a head
// right at the limit still fits with the read that brought it.
constexpr size_t kReadChunk = 4096;

// This is written once, without waiting, to a connection refused at accept. Content-Length 16 is
// the body line's length including its newline.
constexpr std::string_view kRefusedBusy =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 16\r\n"
    "Retry-After: 5\r\nConnection: close\r\n\r\nERR|server busy\n";

// Verbs that have no Method of their own all fold into Other.
Method ToMethod(bhttp::verb verb) {
    switch (verb) {
        case bhttp::verb::get: return Method::Get;
        case bhttp::verb::head: return Method::Head;
        case bhttp::verb::post: return Method::Post;
        case bhttp::verb::put: return Method::Put;
        case bhttp::verb::delete_: return Method::Delete;
        case bhttp::verb::options: return Method::Options;
        default: return Method::Other;
    }
}

// One IPv6 host commonly holds a whole /64, so the cap per address counts
// those together; an IPv4 address (mapped or not) counts alone.
std::string CapKey(const asio::ip::address& address) {
    // For example, 2001:db8::5:1 is keyed as 2001:db8::/64, while a mapped IPv4 address keeps its
    // full text and counts alone.
    if (address.is_v6() && !address.to_v6().is_v4_mapped()) {
        auto bytes = address.to_v6().to_bytes();
        std::fill(bytes.begin() + 8, bytes.end(), 0);
        return asio::ip::address_v6(bytes).to_string() + "/64";
    }
    return address.to_string();
}

// Drops spaces and tabs at both ends, which is the optional whitespace around a header value.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string_view MethodName(Method method) {
    switch (method) {
        case Method::Get: return "GET";
        case Method::Head: return "HEAD";
        case Method::Post: return "POST";
        case Method::Put: return "PUT";
        case Method::Delete: return "DELETE";
        case Method::Options: return "OPTIONS";
        case Method::Other: return "OTHER";
    }
    return "OTHER";
}

using Parser = bhttp::request_parser<bhttp::string_body>;

// `fields` points into the parser's headers, so the returned view is good only while that
// request's parser lives. NewRequest and Close both replace or free that parser.
std::string_view Request::Header(std::string_view name) const {
    if (!fields) return {};
    const auto& f = *static_cast<const bhttp::fields*>(fields);
    const auto it = f.find(beast::string_view(name.data(), name.size()));
    if (it == f.end()) return {};
    const auto value = it->value();
    return {value.data(), value.size()};
}

namespace detail {

// Holds all of one network thread's state, which is touched only from its own io_context, so
// `connections` and `draining` need no lock.
struct IoThread {
    // The hint 1 tells Asio that a single thread runs this context.
    asio::io_context ioc{1};
    asio::steady_timer sweeper{ioc};
    std::unordered_set<Connection*> connections;
    bool draining = false;
};

// One listening socket with its routes and caps. Its counters are atomics because connections on
// every network thread release into them.
struct Listener {
    std::string name;
    Limits limits;
    std::vector<Route> routes;
    // This is the largest maxBody of any route, and it serves as the parser's body limit until
    // OnHeader knows the request's route.
    size_t largestBody = 0;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    std::atomic<size_t> open{0};
    std::atomic<uint64_t> accepted{0}, refusedTotal{0}, refusedPerAddress{0};
    std::mutex addressMutex;
    // Counts open connections per cap key. An entry is erased when its count returns to zero, so
    // the map holds only keys with live connections.
    std::unordered_map<std::string, size_t> perAddress;

    explicit Listener(asio::io_context& ioc) : acceptor(ioc), retry(ioc) {}

    // Called once per admitted connection, from Close. The per-address count is touched only when
    // that cap is on, which mirrors Admit, since Admit counts only then.
    void Release(const std::string& address) {
        open.fetch_sub(1, std::memory_order_relaxed);
        if (limits.maxPerAddress == 0) return;
        std::lock_guard lock(addressMutex);
        const auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    }
};

}  // namespace detail

// The server's shared state. io[0] also runs every listener's acceptor, retry timer and the Drain.
struct Server::Impl {
    std::vector<std::unique_ptr<detail::IoThread>> io;
    std::vector<std::unique_ptr<detail::Listener>> listeners;
    Headers defaultHeaders;
    Answered answered;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> drainPosted{false};
    size_t nextIo = 0;  // on the first network thread only
    std::atomic<uint64_t> stalled[static_cast<int>(Stalled::Count)] = {};

    void Accept(detail::Listener& listener);
    void Admit(detail::Listener& listener, detail::IoThread& thread, tcp::socket socket);
    void Sweep(detail::IoThread& thread);
    void Drain();
};

namespace detail {

// One accepted socket, kept alive by the shared_ptrs that its pending handlers and Replies hold.
// The thread's `connections` set holds only a raw pointer, which Sweep and Drain turn back into a
// shared_ptr before acting.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Server::Impl& server, IoThread& thread, Listener& listener, tcp::socket socket, std::string address,
               std::string capKey)
        : server_(server),
          thread_(thread),
          listener_(listener),
          limits_(listener.limits),
          socket_(std::move(socket)),
          address_(std::move(address)),
          capKey_(std::move(capKey)),
          buffer_(limits_.maxHeadBytes + kReadChunk) {}

    // On the connection's thread, from here on.
    void Start() {
        // Registering first lets Sweep see the deadline, and a connection that arrives once the
        // thread is draining is closed at once.
        thread_.connections.insert(this);
        if (thread_.draining) return Close();
        requestStart_ = Clock::now();
        NewRequest();
        // The first request's head is due from the connection's start, not
        // from its first byte.
        phase_ = Phase::Head;
        deadline_ = requestStart_ + limits_.headTimeout;
        Read();
    }

    Clock::time_point Deadline() const { return deadline_; }

    // Sweep calls this when the deadline has passed. A stalled client is counted by phase and cut
    // off, but a route still working gets a 503 so the client hears why.
    void OnDeadline() {
        switch (phase_) {
            case Phase::Idle: return Stall(Stalled::Idle);
            case Phase::Head: return Stall(Stalled::Head);
            case Phase::Body: return Stall(Stalled::Body);
            case Phase::Writing: return Stall(Stalled::Write);
            case Phase::Linger: return Close();
            case Phase::Work: {
                server_.stalled[static_cast<int>(Stalled::Work)].fetch_add(1, std::memory_order_relaxed);
                Response busy;
                busy.status = 503;
                busy.body = "ERR|timed out\n";
                busy.headers.emplace_back("Retry-After", "5");
                // Send bumps sequence_, so when the route answers late its Reply no longer matches
                // and Answer drops it.
                busy.close = true;
                return Send(std::move(busy));
            }
            case Phase::Closed: return;
        }
    }

    // The service stops: what is being read or answered is finished, the
    // rest dropped.
    void Drain() {
        // A request in body, work or writing goes on, and Send then sees `draining` and closes
        // once the answer is written.
        if (phase_ == Phase::Idle || phase_ == Phase::Head) Close();
    }

    void Answer(uint64_t sequence, Response response) {
        if (sequence != sequence_ || phase_ != Phase::Work) return;  // answered already (deadline)
        Send(std::move(response));
    }

    asio::io_context& Context() { return thread_.ioc; }

private:
    enum class Phase { Idle, Head, Body, Work, Writing, Linger, Closed };

    // Makes a fresh parser for each request. Its body limit starts at the largest of any route
    // until OnHeader narrows it to the route's own.
    void NewRequest() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits_.maxHeadBytes));
        parser_->body_limit(listener_.largestBody);
        route_ = nullptr;
        admitted_ = false;
        client_.clear();
        head_ = false;
        version_ = 11;
        keepAlive_ = false;
        timed_ = false;
        kind_ = "other";
    }

    void Stall(Stalled what) {
        server_.stalled[static_cast<int>(what)].fetch_add(1, std::memory_order_relaxed);
        Close();
    }

    void Read() {
        // The flat_buffer's max_size() is the fixed capacity given at construction, which is one
        // head limit plus one chunk.
        const size_t room = buffer_.max_size() - buffer_.size();
        if (room == 0) {
            // Only a chunk line longer than the whole buffer gets here.
            return Refuse(400, "ERR|bad request\n");
        }
        socket_.async_read_some(buffer_.prepare(std::min(room, kReadChunk)),
                                [self = shared_from_this()](error_code ec, size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(error_code ec, size_t n) {
        if (phase_ == Phase::Closed) return;
        if (ec) return Close();  // the client went, or a deadline closed the socket
        buffer_.commit(n);
        // The first byte of a kept-alive connection's next request starts that request's head
        // deadline.
        if (phase_ == Phase::Idle) {
            phase_ = Phase::Head;
            requestStart_ = Clock::now();
            deadline_ = requestStart_ + limits_.headTimeout;
        }
        Parse();
    }

    // Feeds the parser until it wants more bytes, fails, finishes the head or finishes the
    // request. Stopping at the head lets the route checks run before any body byte is read.
    void Parse() {
        for (;;) {
            if (buffer_.size() == 0) return Read();
            error_code ec;
            const size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (ec == bhttp::error::need_more) return Read();
            if (ec) return Malformed(ec);
            if (phase_ == Phase::Head && parser_->is_header_done()) {
                if (!OnHeader()) return;  // refused, or a 100 Continue goes out first
                if (parser_->is_done()) return OnRequest();
                continue;
            }
            if (parser_->is_done()) return OnRequest();
            // When bytes are left but the parser took none, it needs more before it can use them,
            // so another read follows.
            if (used == 0) return Read();
        }
    }

    void Malformed(error_code ec) {
        if (ec == bhttp::error::header_limit) {
            // A request line that does not end within the limit is a long
            // target; otherwise the header lines are too many or too long.
            if (parser_->get().target().empty()) return Refuse(414, "ERR|request line too long\n");
            return Refuse(431, "ERR|request head too large\n");
        }
        if (ec == bhttp::error::body_limit) return TooLarge();
        return Refuse(400, "ERR|bad request\n");
    }

    // The last route that matches wins, so a broad prefix listed before narrower paths loses to
    // them. A prefix matches by the plain start of the string, so "/a" also takes "/ab".
    const Route* FindRoute(std::string_view path) const {
        const Route* found = nullptr;
        for (const Route& r : listener_.routes)
            if (r.path == path || (r.prefix && path.substr(0, r.path.size()) == r.path)) found = &r;
        return found;
    }

    // A declared length over every route's cap is refused while the head is
    // parsed, before the route is known.
    void TooLarge() {
        // route_ is still null when the body limit tripped while the head was parsed, so the route
        // is looked up here from the target.
        const auto target = parser_->get().target();
        const std::string_view whole(target.data(), target.size());
        const size_t q = whole.find('?');
        const Route* route = route_ ? route_ : FindRoute(whole.substr(0, q));
        if (route) kind_ = route->kind;
        // A client past its limit is told so, whatever it sent.
        if (route && !admitted_ && !Admit(*route, true)) return;
        // The route's tooLarge hook hears of the refusal, together with the query part of the
        // target.
        if (route && route->tooLarge)
            route->tooLarge(q == std::string_view::npos ? std::string_view() : whole.substr(q + 1));
        Refuse(413, "ERR|body too large\n");
    }

    // False when the request was refused here.
    bool OnHeader() {
        const auto& req = parser_->get();
        version_ = req.version();
        head_ = req.method() == bhttp::verb::head;
        // version_ is kept so that the answer, including a refusal, is written in the client's own
        // version.
        if (version_ != 10 && version_ != 11) return Refuse(505, "ERR|HTTP/1.1 only\n"), false;
        keepAlive_ = req.keep_alive();
        // The count starts at one for the request line, so maxHeadLines includes it.
        size_t lines = 1;
        for (auto it = req.begin(); it != req.end(); ++it) ++lines;
        if (lines > limits_.maxHeadLines) return Refuse(431, "ERR|request head too large\n"), false;
        const size_t hosts = req.count(bhttp::field::host);
        // HTTP/1.1 requires exactly one Host, and HTTP/1.0 may omit it, but two Host lines are
        // always refused.
        if (hosts > 1 || (version_ == 11 && hosts == 0)) return Refuse(400, "ERR|bad request\n"), false;
        const bool chunked = parser_->chunked();
        const auto length = parser_->content_length();
        if (req.count(bhttp::field::transfer_encoding) > 0) {
            // Only a lone "chunked", in HTTP/1.1: anything else leaves the
            // body's end to guesswork.
            const auto te = req[bhttp::field::transfer_encoding];
            // Chunked together with a Content-Length is refused instead of choosing one of them.
            if (version_ != 11 || req.count(bhttp::field::transfer_encoding) != 1 || !chunked || length ||
                !beast::iequals(Trim({te.data(), te.size()}), "chunked"))
                return Refuse(501, "ERR|transfer coding not supported\n"), false;
        }
        // A body with a declared length of zero counts as none.
        const bool hasBody = chunked || (length && *length > 0);

        const auto target = req.target();
        const std::string_view whole(target.data(), target.size());
        if (whole.empty() || whole.front() != '/') return Refuse(400, "ERR|bad request\n"), false;
        const std::string_view path = whole.substr(0, whole.find('?'));
        const Method method = ToMethod(req.method());
        route_ = FindRoute(path);
        // A 404 with no body to read keeps the connection open, while one with a body closes it
        // and leaves the body unread.
        if (!route_) return Refuse(404, "Not found\n", !hasBody), false;
        kind_ = route_->kind;
        const auto& allowed = route_->methods;
        const auto takes = [&](Method m) { return std::find(allowed.begin(), allowed.end(), m) != allowed.end(); };
        // HEAD is accepted wherever GET is, and the Allow header says so.
        if (!takes(method) && !(method == Method::Head && takes(Method::Get))) {
            std::string allow;
            for (Method m : allowed) {
                if (!allow.empty()) allow += ", ";
                allow += MethodName(m);
                // For example, a route taking {Get, Post} gets the header "GET, HEAD, POST".
                if (m == Method::Get && !takes(Method::Head)) allow += ", HEAD";
            }
            Response refused;
            refused.status = 405;
            refused.body = "ERR|method not allowed\n";
            refused.headers.emplace_back("Allow", allow);
            refused.close = hasBody;
            Send(std::move(refused));
            return false;
        }

        // The admit hook sees the head alone, before any body byte is read or a 100 Continue is
        // sent.
        if (!Admit(*route_, hasBody)) return false;

        bool sendContinue = false;
        if (req.count(bhttp::field::expect) > 0) {
            const auto expect = req[bhttp::field::expect];
            if (req.count(bhttp::field::expect) != 1 || !beast::iequals(Trim({expect.data(), expect.size()}), "100-continue"))
                return Refuse(417, "ERR|expectation not supported\n"), false;
            // For HTTP/1.0, or for a request without a body, the header is accepted but nothing is
            // sent.
            sendContinue = version_ == 11 && hasBody;
        }
        // A declared length is checked now, and a chunked body is held to the same cap by the
        // parser's body limit set next.
        if (length && *length > route_->maxBody) return TooLarge(), false;
        parser_->body_limit(route_->maxBody);  // what chunks may add up to
        // Eager parsing lets a single put() run on into the body, so Parse need not stop after the
        // head.
        parser_->eager(true);
        if (!hasBody) return true;  // the parser is done already
        // Caps the bodies being read at once on this route. The counter is shared by all
        // connections, and ReleaseBody gives the slot back as soon as an answer is sent or the
        // connection closes.
        if (route_->maxBodiesAtOnce > 0) {
            // Claiming first and undoing on overflow makes the check and the claim a single atomic
            // step, with no lock among threads.
            if (route_->bodiesHeld->fetch_add(1) >= route_->maxBodiesAtOnce) {
                route_->bodiesHeld->fetch_sub(1);
                Response busy;
                busy.status = 503;
                busy.body = "ERR|server busy\n";
                busy.headers.emplace_back("Retry-After", "5");
                busy.close = true;
                Send(std::move(busy));
                return false;
            }
            bodyHeld_ = route_->bodiesHeld;
        }
        phase_ = Phase::Body;
        // A route's own body timeout replaces the listener's when it is set.
        deadline_ = Clock::now() + (route_->bodyTimeout > Clock::duration::zero() ? route_->bodyTimeout
                                                                                   : limits_.bodyTimeout);
        if (sendContinue) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                              [self = shared_from_this()](error_code ec, size_t) {
                                  if (self->phase_ == Phase::Closed) return;
                                  if (ec) return self->Close();
                                  self->Parse();
                              });
            // Returns false because Parse resumes only from the write's handler, after the 100
            // Continue has gone out.
            return false;
        }
        return true;
    }

    // The request as far as its head tells.
    Request HeadRequest() {
        const auto& req = parser_->get();
        const auto target = req.target();
        Request request;
        request.method = ToMethod(req.method());
        request.target = std::string_view(target.data(), target.size());
        const size_t mark = request.target.find('?');
        request.path = request.target.substr(0, mark);
        if (mark != std::string_view::npos) request.query = request.target.substr(mark + 1);
        request.remoteAddress = address_;
        request.fields = &static_cast<const bhttp::fields&>(req);
        // The client is worked out once per request, since NewRequest clears it, and then reused
        // if both the admit hook and the handler ask for it.
        if (client_.empty()) {
            client_ = address_;
            const auto& trusted = limits_.trustedProxies;
            // Only a peer listed in trustedProxies has its client header read, and only a
            // well-formed IP there replaces the peer address.
            if (std::find(trusted.begin(), trusted.end(), address_) != trusted.end()) {
                const std::string_view named = request.Header(kClientHeader);
                if (auto canonical = CanonicalAddress(Trim(named))) client_ = std::move(*canonical);
            }
        }
        request.clientAddress = client_;
        return request;
    }

    // False when the route turned the request away (answered here).
    bool Admit(const Route& route, bool hasBody) {
        // Set before the hook runs, so TooLarge never calls the same request's admit hook a second
        // time.
        admitted_ = true;
        if (!route.admit) return true;
        std::optional<Response> refused = route.admit(HeadRequest());
        if (!refused) return true;
        // Its body, if any, is never read.
        refused->close = refused->close || hasBody;
        Send(std::move(*refused));
        return false;
    }

    void OnRequest() {
        auto& req = parser_->get();
        // A GET or HEAD that carried a body is refused, and the connection is closed.
        if ((head_ || req.method() == bhttp::verb::get) && !req.body().empty())
            return Refuse(400, "ERR|a GET carries no body\n");
        Request request = HeadRequest();
        // The body is moved out of the parser, which is replaced before the next request.
        request.body = std::move(req.body());

        // served_ counts the requests handed to a route, and Send stops keep-alive once it reaches
        // maxRequestsPerConnection.
        ++served_;
        phase_ = Phase::Work;
        timed_ = true;
        workStart_ = Clock::now();
        // The route's deadline runs from here, and past it OnDeadline sends a 503.
        deadline_ = workStart_ + route_->deadline;
        try {
            // The Reply carries the current sequence, and a later answer must match it.
            route_->handle(request, Reply(shared_from_this(), sequence_));
        } catch (const std::exception&) {
            // A handler that threw after it had already answered is left alone.
            if (phase_ == Phase::Work) {
                Response failed;
                failed.status = 500;
                failed.body = "ERR|internal error\n";
                Send(std::move(failed));
            }
        }
    }

    // An answer made here, before or instead of the route. keepOpen: the
    // request was read whole, so the connection may serve the next one.
    void Refuse(int status, std::string body, bool keepOpen = false) {
        Response refused;
        refused.status = status;
        refused.body = std::move(body);
        refused.close = !keepOpen;
        Send(std::move(refused));
    }

    void ReleaseBody() {
        if (bodyHeld_) bodyHeld_->fetch_sub(1);
        bodyHeld_.reset();
    }

    // Every answer, whether from a route or refused here, goes out through Send. It frees any body
    // slot and bumps sequence_, so no older Reply can answer again.
    void Send(Response response) {
        ReleaseBody();
        ++sequence_;
        // Keep-alive holds only when the client asked for it, the answer allows it, the thread is
        // not draining and the connection still has requests left.
        const bool keep = keepAlive_ && !response.close && !thread_.draining &&
                          served_ < limits_.maxRequestsPerConnection;
        const char* kind = response.kind ? response.kind : kind_;
        // Only a request that reached a route is timed, and a refusal reports zero seconds.
        const double seconds = timed_ ? std::chrono::duration<double>(Clock::now() - workStart_).count() : 0.0;
        res_ = {};
        res_.version(version_);
        res_.result(static_cast<unsigned>(response.status));
        // Default headers go first, so a response header of the same name replaces them, because
        // `set` overwrites.
        for (const auto& [name, value] : server_.defaultHeaders) res_.set(name, value);
        res_.set(bhttp::field::content_type, response.contentType);
        for (const auto& [name, value] : response.headers) res_.set(name, value);
        res_.keep_alive(keep);
        // The bytes stay here (or with the sharer) until they are written.
        ownBody_ = std::move(response.body);
        sharedBody_ = std::move(response.sharedBody);
        const std::string& body = sharedBody_ ? *sharedBody_ : ownBody_;
        // A 304 has no body, and a length there would be the cached one's.
        if (response.status != 304) res_.content_length(body.size());
        // A HEAD answer keeps the full Content-Length but sends no body bytes.
        const size_t sent = head_ ? 0 : body.size();
        if (sent > 0) res_.body() = {body.data(), sent};
        if (server_.answered) server_.answered(kind, response.status, seconds);

        phase_ = Phase::Writing;
        // The allowed write time grows with size: at a minWriteRate of 1000, a 50000-byte body
        // adds 50 s to writeTimeout. The max with 1 keeps a zero rate from dividing by zero.
        deadline_ = Clock::now() + limits_.writeTimeout +
                    std::chrono::seconds(static_cast<int64_t>(sent / std::max<size_t>(limits_.minWriteRate, 1)));
        bhttp::async_write(socket_, res_, [self = shared_from_this(), keep](error_code ec, size_t) {
            // A shared body is let go as soon as the write ends, whatever its outcome.
            self->sharedBody_.reset();
            if (self->phase_ == Phase::Closed) return;
            if (ec) return self->Close();
            // A closing answer, or one sent while draining, goes through Linger so the answer is
            // not lost to a reset.
            if (!keep || self->thread_.draining) return self->Linger();
            self->NewRequest();
            if (self->buffer_.size() > 0) {
                // A pipelined request is here already: its head is due from now.
                self->phase_ = Phase::Head;
                self->requestStart_ = Clock::now();
                self->deadline_ = self->requestStart_ + self->limits_.headTimeout;
                return self->Parse();
            }
            self->phase_ = Phase::Idle;
            self->deadline_ = Clock::now() + self->limits_.idleTimeout;
            self->Read();
        });
    }

    void Linger() {
        error_code ignored;
        // Half-closes the socket: nothing more is written, but reads go on so the peer's leftovers
        // are drained.
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        phase_ = Phase::Linger;
        deadline_ = Clock::now() + kLingerTimeout;
        // Drops any pipelined bytes already buffered, since no further request is served.
        buffer_.consume(buffer_.size());
        LingerRead();
    }

    void LingerRead() {
        socket_.async_read_some(buffer_.prepare(kReadChunk), [self = shared_from_this()](error_code ec, size_t n) {
            if (self->phase_ == Phase::Closed) return;
            self->lingered_ += n;
            if (ec || self->lingered_ > kMaxLingerBytes) return self->Close();
            self->buffer_.consume(self->buffer_.size());
            self->LingerRead();
        });
    }

public:
    // Calling it again does nothing. It frees the body slot and the per-address count, and the
    // sequence bump turns any pending Reply into a no-op. The object lives on until the last
    // handler holding it returns.
    void Close() {
        if (phase_ == Phase::Closed) return;
        phase_ = Phase::Closed;
        ReleaseBody();
        ++sequence_;
        error_code ignored;
        socket_.close(ignored);
        thread_.connections.erase(this);
        listener_.Release(capKey_);
        // Freeing the parser drops the request's memory while handlers may still hold the
        // connection.
        parser_.reset();
    }

private:
    Server::Impl& server_;
    IoThread& thread_;
    Listener& listener_;
    const Limits& limits_;
    tcp::socket socket_;
    const std::string address_;
    const std::string capKey_;  // what the cap per address counts under
    beast::flat_buffer buffer_;
    std::optional<Parser> parser_;
    bhttp::response<bhttp::span_body<const char>> res_;
    std::string ownBody_;                           // what res_ sends, unless
    std::shared_ptr<const std::string> sharedBody_;  // it is shared
    const Route* route_ = nullptr;
    bool admitted_ = false;
    std::string client_;  // the request's client, once known
    const char* kind_ = "other";
    Phase phase_ = Phase::Head;
    std::shared_ptr<std::atomic<size_t>> bodyHeld_;  // the route's count, while this request holds a body
    Clock::time_point deadline_;
    Clock::time_point requestStart_;
    Clock::time_point workStart_;
    uint64_t sequence_ = 0;
    size_t served_ = 0;
    size_t lingered_ = 0;
    unsigned version_ = 11;
    bool head_ = false;
    bool keepAlive_ = false;
    bool timed_ = false;
};

}  // namespace detail

// May be called from any thread, since the answer is dispatched onto the connection's own
// io_context, where Answer checks the sequence.
void Reply::operator()(Response response) const {
    auto connection = connection_;
    const uint64_t sequence = sequence_;
    asio::dispatch(connection->Context(), [connection, sequence, r = std::move(response)]() mutable {
        connection->Answer(sequence, std::move(r));
    });
}

void Server::Impl::Accept(detail::Listener& listener) {
    // Each accept gives its socket to the next network thread in turn. The acceptor's handlers run
    // only on io[0], so nextIo needs no lock.
    detail::IoThread& thread = *io[nextIo++ % io.size()];
    listener.acceptor.async_accept(thread.ioc, [this, &listener, &thread](error_code ec, tcp::socket socket) {
        // operation_aborted or a closed acceptor means Drain closed the listener, so the accept
        // loop ends here.
        if (ec == asio::error::operation_aborted || !listener.acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors or memory: wait a little rather than spin.
            listener.retry.expires_after(std::chrono::milliseconds(100));
            listener.retry.async_wait([this, &listener](error_code waitError) {
                if (!waitError && listener.acceptor.is_open()) Accept(listener);
            });
            return;
        }
        Admit(listener, thread, std::move(socket));
        Accept(listener);
    });
}

void Server::Impl::Admit(detail::Listener& listener, detail::IoThread& thread, tcp::socket socket) {
    error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    // A peer that is already gone has no endpoint, and its socket is simply dropped.
    if (ec) return;
    // IPv4 clients of a dual-stack listener count as the IPv4 addresses they are.
    std::string address = remote.address().to_string();
    if (auto canonical = CanonicalAddress(address)) address = std::move(*canonical);
    const std::string capKey = CapKey(remote.address());
    const Limits& limits = listener.limits;
    bool refused = false;
    // `open` grows only here, on io[0], so the check and the increment further down cannot race
    // with another accept.
    if (listener.open.load(std::memory_order_relaxed) >= limits.maxConnections) {
        listener.refusedTotal.fetch_add(1, std::memory_order_relaxed);
        refused = true;
    } else if (limits.maxPerAddress > 0) {
        std::lock_guard lock(listener.addressMutex);
        size_t& count = listener.perAddress[capKey];
        if (count >= limits.maxPerAddress) {
            listener.refusedPerAddress.fetch_add(1, std::memory_order_relaxed);
            refused = true;
        } else {
            ++count;
        }
    }
    if (refused) {
        // A word before closing, for a client that reads it; never a wait.
        socket.non_blocking(true, ec);
        socket.write_some(asio::buffer(kRefusedBusy.data(), kRefusedBusy.size()), ec);
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
        return;
    }
    listener.open.fetch_add(1, std::memory_order_relaxed);
    listener.accepted.fetch_add(1, std::memory_order_relaxed);
    socket.set_option(tcp::no_delay(true), ec);  // small answers go out at once
    auto connection =
        std::make_shared<detail::Connection>(*this, thread, listener, std::move(socket), std::move(address), capKey);
    // Start runs on the connection's own thread, where all its state lives.
    asio::post(thread.ioc, [connection] { connection->Start(); });
}

// Deadlines are checked every kSweepEvery, so a timeout may fire up to 250 ms late.
void Server::Impl::Sweep(detail::IoThread& thread) {
    const auto now = Clock::now();
    // Strong references are taken first because OnDeadline may Close a connection, which erases it
    // from the set being walked.
    std::vector<std::shared_ptr<detail::Connection>> due;
    for (detail::Connection* c : thread.connections)
        if (c->Deadline() <= now) due.push_back(c->shared_from_this());
    for (const auto& c : due) c->OnDeadline();
    // A draining thread stops its io_context once its last connection is gone, which lets Run
    // return.
    if (thread.draining && thread.connections.empty()) {
        thread.ioc.stop();
        return;
    }
    thread.sweeper.expires_after(kSweepEvery);
    thread.sweeper.async_wait([this, &thread](error_code ec) {
        if (!ec) Sweep(thread);
    });
}

void Server::Impl::Drain() {
    for (auto& listener : listeners) {
        error_code ignored;
        listener->acceptor.close(ignored);
        listener->retry.cancel();
    }
    for (auto& thread : io) {
        // Posted to each thread because each thread's connections and `draining` flag are touched
        // only from its own context.
        asio::post(thread->ioc, [t = thread.get()] {
            t->draining = true;
            std::vector<std::shared_ptr<detail::Connection>> all;
            for (detail::Connection* c : t->connections) all.push_back(c->shared_from_this());
            for (const auto& c : all) c->Drain();
        });
    }
}

Server::Server(int networkThreads, Headers defaultHeaders, Answered answered) : impl_(std::make_unique<Impl>()) {
    impl_->defaultHeaders = std::move(defaultHeaders);
    impl_->answered = std::move(answered);
    // There is always at least one network thread, even when networkThreads is zero or negative.
    for (int i = 0; i < std::max(1, networkThreads); ++i) impl_->io.push_back(std::make_unique<detail::IoThread>());
}

Server::~Server() = default;

int Server::Listen(const std::string& name, const std::string& host, int port, std::vector<Route> routes,
                   Limits limits) {
    // Every acceptor runs on io[0], whose thread then hands each socket to the chosen network
    // thread.
    auto listener = std::make_unique<detail::Listener>(impl_->io.front()->ioc);
    listener->name = name;
    listener->limits = limits;
    listener->routes = std::move(routes);
    for (const Route& r : listener->routes) listener->largestBody = std::max(listener->largestBody, r.maxBody);
    try {
        const tcp::endpoint endpoint(asio::ip::make_address(host), static_cast<unsigned short>(port));
        listener->acceptor.open(endpoint.protocol());
        listener->acceptor.set_option(tcp::acceptor::reuse_address(true));
        listener->acceptor.bind(endpoint);
        listener->acceptor.listen(asio::socket_base::max_listen_connections);
        // Port 0 asks the system for a free port, and the port actually bound is returned.
        const int bound = listener->acceptor.local_endpoint().port();
        impl_->listeners.push_back(std::move(listener));
        return bound;
    } catch (const boost::system::system_error&) {
        // A bad host or a failed bind returns -1, and the listener is discarded.
        return -1;
    }
}

void Server::Run() {
    if (impl_->stopRequested) return;
    for (auto& thread : impl_->io) impl_->Sweep(*thread);
    for (auto& listener : impl_->listeners) impl_->Accept(*listener);
    std::vector<std::thread> others;
    // io[0] runs on the calling thread, so Run returns only after every network thread has
    // stopped.
    for (size_t i = 1; i < impl_->io.size(); ++i) others.emplace_back([this, i] { impl_->io[i]->ioc.run(); });
    impl_->io.front()->ioc.run();
    for (std::thread& t : others) t.join();
}

void Server::Stop() {
    impl_->stopRequested = true;
    // Drain is posted once however many times Stop is called, and a Stop before Run makes Run
    // return at once.
    if (impl_->drainPosted.exchange(true)) return;
    asio::post(impl_->io.front()->ioc, [impl = impl_.get()] { impl->Drain(); });
}

Stats Server::GetStats() const {
    Stats stats;
    for (const auto& l : impl_->listeners) {
        // Each counter is loaded separately, so the figures need not describe a single instant.
        stats.listeners.push_back({l->name, l->open.load(), l->accepted.load(), l->refusedTotal.load(),
                                   l->refusedPerAddress.load()});
    }
    for (int i = 0; i < static_cast<int>(Stalled::Count); ++i) stats.stalled[i] = impl_->stalled[i].load();
    stats.networkThreads = static_cast<int>(impl_->io.size());
    return stats;
}

}  // namespace kp::scores::http
