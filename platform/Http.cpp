/*
 * Gives every session a blocking Make built on its own Get and Post, and an HttpCall that is
 * finished from the start for backends that cannot leave a request running.
 */
#include "platform/Http.h"

namespace kp {

namespace {

class Answered final : public HttpCall {
public:
    explicit Answered(HttpResult result) : result_(std::move(result)) {}
    bool Done() override { return true; }
    HttpResult Take() override { return std::move(result_); }

private:
    HttpResult result_;
};

}  // namespace

std::unique_ptr<HttpCall> AnsweredCall(HttpResult result) { return std::make_unique<Answered>(std::move(result)); }

HttpResult HttpSession::Make(const HttpRequest& request) {
    // Any method other than Post is sent as a GET.
    if (request.method == HttpRequest::Method::Post) return Post(request.url, request.body, request.contentType);
    return Get(request.url);
}

}  // namespace kp
