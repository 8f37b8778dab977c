#pragma once
#include <cstddef>
#include <string>

struct curl_slist;

#include "platform/Platform.h"

namespace kp {

// HTTP GETs and POSTs with libcurl. Every request has a connect and a total
// time-out so that a silent server cannot freeze the game; the total one
// covers the redirects followed as well.
//
// The score host is trusted with nothing but its own replies: a redirect is
// followed only to the same scheme, host and port (at most kMaxHttpRedirects
// of them), and a reply whose head or body is larger than any the service
// sends fails instead of being read on.
inline constexpr int kMaxHttpRedirects = 3;
inline constexpr size_t kMaxHttpReplyBody = 4 * 1024;  // the service's replies are under 200 bytes
inline constexpr size_t kMaxHttpReplyHead = 8 * 1024;  // status line and headers of one reply

struct HttpOptions {
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 5000;
    // "HOST:PORT:CONNECT-HOST:CONNECT-PORT": send the request as addressed but
    // connect elsewhere, so a test can talk to its own server on loopback.
    std::string connectTo;
};

// Requests made through one session share a libcurl handle and with it
// its cookie engine: cookies live as long as the session, in memory only.
class CurlHttpSession final : public HttpSession {
public:
    explicit CurlHttpSession(HttpOptions options = {});
    ~CurlHttpSession() override;
    CurlHttpSession(const CurlHttpSession&) = delete;
    CurlHttpSession& operator=(const CurlHttpSession&) = delete;

    HttpResult Get(const std::string& url) override;
    HttpResult Post(const std::string& url, const std::string& body, const std::string& contentType) override;

private:
    // One request and its reply, within `timeLeftMs`: the status, or -1 when
    // the transfer failed (its reason in result.error).
    long Perform(const std::string& url, long timeLeftMs, HttpResult& result);

    HttpOptions options_;
    void* curl_ = nullptr;  // CURL*
    struct curl_slist* headers_ = nullptr;
    struct curl_slist* connectTo_ = nullptr;
};

// A GET in a session of its own.
HttpResult CurlHttpGet(const std::string& url, const HttpOptions& options = {});

}  // namespace kp
