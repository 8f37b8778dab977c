#pragma once
// The service's log: one line per request (kind, status, time taken) and a
// few lines about starting and stopping. Never query data, never a secret.
//
// Lines for standard output are written by a thread of their own, so a
// slow disk never holds up the threads that serve clients; they are out by
// the time the Log is destroyed.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kp::scores {

class Log {
public:
    // Lines go to the sink, at once and in the caller's thread; by default
    // to standard output.
    explicit Log(std::function<void(std::string_view)> sink = {});
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void Line(std::string_view text);

private:
    void Write();

    std::mutex mutex_;
    std::function<void(std::string_view)> sink_;
    std::condition_variable wake_;
    std::string pending_;  // lines not yet written to standard output
    size_t dropped_ = 0;   // lines dropped while too much was pending
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace kp::scores
