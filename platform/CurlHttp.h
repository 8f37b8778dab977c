#pragma once
#include <string>

#include "platform/Platform.h"

namespace kp {

// One HTTP GET with libcurl. Every request has a connect and a total
// time-out so that a silent server cannot freeze the game.
struct HttpOptions {
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 5000;
};

HttpResult CurlHttpGet(const std::string& url, const HttpOptions& options = {});

}  // namespace kp
