#include "platform/CurlHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace kp {

static_assert(CURL_ERROR_SIZE <= 256, "CurlHttpSession's errorDetail_ must hold curl's error buffer");

namespace {

// What one transfer has read so far; a callback that returns less than it
// was given makes curl fail the transfer.
struct Reply {
    std::string* body = nullptr;
    std::vector<std::pair<std::string, std::string>>* headers = nullptr;
    size_t headBytes = 0;
    bool tooLarge = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    auto* reply = static_cast<Reply*>(target);
    const size_t n = size * count;
    if (reply->body->size() + n > kMaxHttpReplyBody) {
        reply->tooLarge = true;
        return 0;
    }
    reply->body->append(data, n);
    return n;
}

std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Curl hands over the head one line at a time, the status line of every
// reply first (interim ones and those of redirects too): only the last
// reply's headers are kept.
size_t ReadHeadLine(char* data, size_t size, size_t count, void* target) {
    auto* reply = static_cast<Reply*>(target);
    const size_t n = size * count;
    reply->headBytes += n;
    if (reply->headBytes > kMaxHttpReplyHead) {
        reply->tooLarge = true;
        return 0;
    }
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        reply->headers->clear();
    } else if (const size_t colon = line.find(':');
               colon != std::string_view::npos && colon > 0 && line[0] != ' ' && line[0] != '\t') {
        reply->headers->emplace_back(std::string(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    }
    return n;
}

// Scheme, host and port (the scheme's own when none is written) of a URL,
// as curl itself reads them; empty when it is no URL.
std::string Origin(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return {};
    std::string origin;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            std::string h = host;
            std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            origin = std::string(scheme) + "://" + h + ":" + port;
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return origin;
}

// "scheme://host[:port]" of a URL as it is written, for messages.
std::string_view WrittenOrigin(std::string_view url) {
    const size_t mark = url.find("://");
    return mark == std::string_view::npos ? url : url.substr(0, url.find_first_of("/?#", mark + 3));
}

bool IsRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

CurlHttpSession::CurlHttpSession(HttpOptions options) : options_(std::move(options)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    curl_ = curl;
    if (!curl) return;
    if (!options_.connectTo.empty()) {
        connectTo_ = curl_slist_append(nullptr, options_.connectTo.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo_);
    }
    headers_ = curl_slist_append(nullptr, "Accept: text/html, */*");
    headers_ = curl_slist_append(headers_, "Content-Type: text/html");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    // An empty file name starts the cookie engine with no file: cookies are
    // kept on this handle for its later requests and never written anywhere.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed by Get itself, which checks where each leads.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // What curl does by default, said here so that no one has to wonder:
    // the peer's chain and its name are checked on every https request.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // HTTPS carries the very requests plain HTTP does, HTTP/1.1 inside TLS,
    // not another protocol that a proxy or the service might treat otherwise.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (!options_.caFile.empty()) {
        // Only the given CAs: a folder of the system's would be trusted beside
        // the file otherwise, wherever this libcurl was built to look.
        curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorDetail_);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // A declared length over the cap fails before the body is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxHttpReplyBody));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadHeadLine);
}

CurlHttpSession::~CurlHttpSession() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_slist_free_all(headers_);
    curl_slist_free_all(connectTo_);
}

long CurlHttpSession::Perform(const std::string& url, long timeLeftMs, HttpResult& result) {
    CURL* curl = static_cast<CURL*>(curl_);
    Reply reply;
    reply.body = &result.body;
    reply.headers = &result.headers;
    result.body.clear();
    result.headers.clear();
    result.status = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeLeftMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(options_.connectTimeoutMs, timeLeftMs));
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
    errorDetail_[0] = '\0';
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    if (code != CURLE_OK) {
        if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE) {
            // curl's detail names what was wrong: the host name, the issuer,
            // the dates, or the CA file.
            const std::string detail = errorDetail_[0] ? errorDetail_ : curl_easy_strerror(code);
            result.error = code == CURLE_PEER_FAILED_VERIFICATION
                               ? "the certificate of " + std::string(WrittenOrigin(url)) + " was refused: " + detail
                               : "the CA file for " + std::string(WrittenOrigin(url)) + " cannot be used: " + detail;
            if (options_.warn) options_.warn(result.error);
        } else {
            result.error = reply.tooLarge || code == CURLE_FILESIZE_EXCEEDED ? "the reply is too large"
                                                                              : curl_easy_strerror(code);
        }
        return -1;
    }
    return status;
}

HttpResult CurlHttpSession::Get(const std::string& url) {
    using Clock = std::chrono::steady_clock;
    HttpResult result;
    CURL* curl = static_cast<CURL*>(curl_);
    if (!curl) {
        result.error = "cannot start the HTTP client";
        return result;
    }
    // A POST before leaves its method and headers on the handle.
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_);
    const std::string origin = Origin(url);
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.totalTimeoutMs);
    std::string next = url;
    for (int redirects = 0;; ++redirects) {
        const long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) {
            result.error = "timed out";
            break;
        }
        const long status = Perform(next, left, result);
        if (status < 0) break;
        if (!IsRedirect(status)) {
            result.ok = true;
            break;
        }
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        if (!location) {
            result.error = "a redirect without a location";
            break;
        }
        if (Origin(location) != origin || origin.empty()) {
            result.error = "a redirect to another host or port";
            break;
        }
        if (redirects == kMaxHttpRedirects) {
            result.error = "too many redirects";
            break;
        }
        next = location;
    }
    if (!result.ok) result.body.clear();
    return result;
}

HttpResult CurlHttpSession::Post(const std::string& url, const std::string& body, const std::string& contentType) {
    HttpResult result;
    CURL* curl = static_cast<CURL*>(curl_);
    if (!curl) {
        result.error = "cannot start the HTTP client";
        return result;
    }
    // No "Expect: 100-continue": it would cost a round trip, or a second of
    // waiting on a server that does not answer it, out of the one time-out.
    struct curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    const long status = Perform(url, options_.totalTimeoutMs, result);
    if (status >= 0) {
        if (IsRedirect(status))
            result.error = "redirected, and a POST follows no redirect";
        else
            result.ok = true;
    }
    // Nothing on the handle may point at this call's data once it returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_);
    curl_slist_free_all(headers);
    if (!result.ok) result.body.clear();
    return result;
}

HttpResult CurlHttpGet(const std::string& url, const HttpOptions& options) {
    return CurlHttpSession(options).Get(url);
}

}  // namespace kp
