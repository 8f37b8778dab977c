#include "platform/CurlHttp.h"

#include <curl/curl.h>

#include <mutex>
#include <utility>

namespace kp {

namespace {
size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    constexpr size_t kMaxBody = 1 << 20;  // a score service never needs more
    const size_t n = size * count;
    if (body->size() + n > kMaxBody) return 0;  // makes curl fail the transfer
    body->append(data, n);
    return n;
}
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
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options_.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options_.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
}

CurlHttpSession::~CurlHttpSession() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_slist_free_all(headers_);
    curl_slist_free_all(connectTo_);
}

HttpResult CurlHttpSession::Get(const std::string& url) {
    HttpResult result;
    CURL* curl = static_cast<CURL*>(curl_);
    if (!curl) {
        result.error = "cannot start the HTTP client";
        return result;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        result.ok = true;
    } else {
        result.error = curl_easy_strerror(code);
        result.body.clear();
    }
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    return result;
}

HttpResult CurlHttpGet(const std::string& url, const HttpOptions& options) {
    return CurlHttpSession(options).Get(url);
}

}  // namespace kp
