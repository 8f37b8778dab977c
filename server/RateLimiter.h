#pragma once
// How often one client may make one kind of request: a bucket per client
// that holds a minute's worth and refills evenly over a minute. An IPv6
// address draws on its own bucket and on its /64's, which holds
// kPrefixShare times as much: a household's few devices each get their
// own allowance, while a host that hops between the addresses of its /64
// gets no more than those few together. Zero turns the limit off.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kp::scores {

// Requests a minute per client address, by the kind of request a route
// answers ("availability", "challenge", "game-end", "submission",
// "upload"); 0 or absent: no limit.
using RateLimits = std::map<std::string, int, std::less<>>;

// The kinds that may be limited, each with its default. A route that is to
// be limited adds its kind here and declares it (see ScoreService.cpp).
RateLimits DefaultRateLimits();

class RateLimiter {
public:
    static constexpr int kPrefixShare = 4;

    explicit RateLimiter(int perMinute)
        : perMinute_(perMinute), addresses_(perMinute), prefixes_(static_cast<double>(perMinute) * kPrefixShare) {}

    struct Verdict {
        bool allowed = true;
        int retryAfterSeconds = 0;  // when refused: until the next request would be taken
    };
    // Takes one request from the address's bucket and, for IPv6, from its
    // /64's; from neither when either is empty. nowMs: a monotonic time in
    // milliseconds.
    Verdict Take(std::string_view address, int64_t nowMs);
    bool Allow(const std::string& address, int64_t nowMs) { return Take(address, nowMs).allowed; }

    int PerMinute() const { return perMinute_; }

private:
    struct Bucket {
        double tokens = 0;
        int64_t lastMs = 0;
    };
    struct Buckets {
        explicit Buckets(double c) : capacity(c) {}
        double capacity = 0;
        int64_t sweptMs = 0;
        std::unordered_map<std::string, Bucket> byKey;
        Bucket& Find(const std::string& key, int64_t nowMs);
        // Milliseconds until the bucket holds one request again.
        int64_t WaitMs(const Bucket& bucket) const;
    };

    const int perMinute_;
    std::mutex mutex_;
    Buckets addresses_;
    Buckets prefixes_;
};

}  // namespace kp::scores
