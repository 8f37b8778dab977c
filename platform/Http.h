#pragma once
// HTTP as the game sees it: a session of requests, each either made at once
// (Get, Post: the caller waits for the answer) or started and picked up
// later (Start: nothing waits, which is all a web page's only thread may do).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kp {

// The largest reply body any backend reads on; the service's replies are
// under 200 bytes, and a larger one fails instead of being read on.
inline constexpr size_t kMaxHttpReplyBody = 4 * 1024;

// Outcome of one HTTP request: ok is false on any failure (no connection,
// time-out, an HTTP error status), and the body is then empty.
struct HttpResult {
    bool ok = false;
    std::string body;
    std::string error;
    // The final reply's status (0 when none came) and header lines, names as
    // sent; after a redirect followed, those of the reply it led to.
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of the first header of that name (any case), trimmed; empty
    // when there is none.
    std::string Header(std::string_view name) const {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        for (const auto& [key, value] : headers) {
            if (key.size() != name.size()) continue;
            bool same = true;
            for (size_t i = 0; same && i < key.size(); ++i) same = lower(key[i]) == lower(name[i]);
            if (!same) continue;
            const size_t first = value.find_first_not_of(" \t\r\n");
            if (first == std::string::npos) return {};
            return value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
        }
        return {};
    }
};

struct HttpRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    std::string url;
    std::string body, contentType;  // a POST's

    static HttpRequest Get(std::string url) { return {Method::Get, std::move(url), {}, {}}; }
    static HttpRequest Post(std::string url, std::string body, std::string contentType) {
        return {Method::Post, std::move(url), std::move(body), std::move(contentType)};
    }
};

// A request under way. Done never waits; once it says yes, Take hands the
// answer over, once. A call holds all it needs, so it may outlive the session
// that started it; one dropped before it is done has its answer thrown away.
class HttpCall {
public:
    virtual ~HttpCall() = default;
    virtual bool Done() = 0;
    virtual HttpResult Take() = 0;
};

// A call done from the start, with `result` as its answer.
std::unique_ptr<HttpCall> AnsweredCall(HttpResult result);

// One short exchange of HTTP requests, such as the two requests of a score
// submission: a cookie a reply sets goes with the later requests of the same
// exchange, and with no other.
class HttpSession {
public:
    virtual ~HttpSession() = default;
    virtual HttpResult Get(const std::string& url) = 0;
    // Sends `body` as it is. A POST follows no redirect: its data is for the
    // address it was meant for only.
    virtual HttpResult Post(const std::string& url, const std::string& body, const std::string& contentType) = 0;

    // Get or Post, as `request` says.
    HttpResult Make(const HttpRequest& request);
    // Starts `request` in this session. A backend that cannot leave a request
    // running makes it here and now, so the call is done when Start returns:
    // the same request, the same wait, as Make.
    virtual std::unique_ptr<HttpCall> Start(const HttpRequest& request) { return AnsweredCall(Make(request)); }
};

}  // namespace kp
