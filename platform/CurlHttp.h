#pragma once
#include <cstddef>
#include <functional>
#include <string>

struct curl_slist;

#include "platform/Platform.h"

namespace kp {

// HTTP GETs and POSTs with libcurl. Every request has a connect and a total
// time-out so that a silent server cannot freeze the game; the total one
// covers the redirects followed as well.
//
// An https:// address is always checked: the certificate must chain to a
// trusted CA and name the host, or the request fails before a byte of it is
// sent. There is no way to turn that off.
//
// The score host is trusted with nothing but its own replies: a redirect is
// followed only to the same scheme, host and port (at most kMaxHttpRedirects
// of them), and a reply whose head or body is larger than any the service
// sends (kMaxHttpReplyBody) fails instead of being read on.
inline constexpr int kMaxHttpRedirects = 3;
inline constexpr size_t kMaxHttpReplyHead = 8 * 1024;  // status line and headers of one reply

struct HttpOptions {
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 5000;
    // "HOST:PORT:CONNECT-HOST:CONNECT-PORT": send the request as addressed but
    // connect elsewhere, so a test can talk to its own server on loopback.
    std::string connectTo;
    // PEM certificates trusted for https:// instead of the system's (the
    // --score-ca option: a private service's own CA, or a test's); empty
    // trusts the system's.
    std::string caFile;
    // Told, in a sentence, when a service's certificate is refused, since
    // the player sees only that the service could not be reached.
    std::function<void(const std::string&)> warn;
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
    char errorDetail_[256] = {};  // CURL_ERROR_SIZE: curl's own words for the last failure
};

// A GET in a session of its own.
HttpResult CurlHttpGet(const std::string& url, const HttpOptions& options = {});

}  // namespace kp
