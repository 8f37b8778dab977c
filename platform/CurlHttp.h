#pragma once
#include <string>

#include "platform/Platform.h"

namespace kp {

// One HTTP GET with libcurl. Every request has a connect and a total
// time-out so that a silent server cannot freeze the game.
struct HttpOptions {
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 5000;
    // "HOST:PORT:CONNECT-HOST:CONNECT-PORT": send the request as addressed but
    // connect elsewhere, so a test can talk to its own server on loopback.
    std::string connectTo;
};

HttpResult CurlHttpGet(const std::string& url, const HttpOptions& options = {});

}  // namespace kp
