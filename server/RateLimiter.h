#pragma once
// Submissions per client address: a bucket of `perMinute` that refills
// evenly over a minute. Zero turns the limit off.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kp::scores {

class RateLimiter {
public:
    explicit RateLimiter(int perMinute) : perMinute_(perMinute) {}

    // nowMs: a monotonic time in milliseconds.
    bool Allow(const std::string& address, int64_t nowMs);

private:
    struct Bucket {
        double tokens = 0;
        int64_t lastMs = 0;
    };
    const int perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace kp::scores
