#pragma once
// A score's trip to the online service: the availability check, then the
// submission, both in one session so that a cookie the first reply sets goes
// with the second. Nothing here waits: each request is started, and the
// game's loop moves the exchange on as answers come. Where a session makes
// its requests at once (the desktop's), the whole exchange is over within
// its first Advance.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace kp {

class ScoreExchange {
public:
    // Opens the session and starts the availability check.
    ScoreExchange(Platform& host, std::string name, int32_t score, std::string country);

    // Takes whatever answers came and starts what follows them; true once
    // the exchange is over.
    bool Advance();
    // Over without the service's OK to the availability check, so the score
    // was never submitted.
    bool Unreachable() const { return unreachable_; }

private:
    std::string name_, country_;
    int32_t score_;
    std::unique_ptr<HttpSession> session_;
    std::unique_ptr<HttpCall> call_;  // the request under way; none once over
    bool submitting_ = false;
    bool unreachable_ = false;
};

}  // namespace kp
