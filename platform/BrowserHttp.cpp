#include "platform/BrowserHttp.h"

namespace kp {

namespace {

class UnreachableSession final : public HttpSession {
public:
    HttpResult Get(const std::string&) override { return Failed(); }
    HttpResult Post(const std::string&, const std::string&, const std::string&) override { return Failed(); }

private:
    static HttpResult Failed() {
        HttpResult r;
        r.error = "not reachable from this page";
        return r;
    }
};

}  // namespace

std::unique_ptr<HttpSession> OpenBrowserHttpSession() { return std::make_unique<UnreachableSession>(); }

}  // namespace kp
