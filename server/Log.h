#pragma once
// The service's log: one line per request (kind, status, time taken) and a
// few lines about starting and stopping. Never query data, never a secret.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kp::scores {

class Log {
public:
    // Lines go to the sink; by default to standard output.
    explicit Log(std::function<void(std::string_view)> sink = {});
    void Line(std::string_view text);

private:
    std::mutex mutex_;
    std::function<void(std::string_view)> sink_;
};

}  // namespace kp::scores
