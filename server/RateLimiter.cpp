#include "server/RateLimiter.h"

#include <algorithm>

namespace kp::scores {

namespace {
// Past this many addresses, full buckets are dropped (they hold nothing a
// new bucket would not), so a flood of addresses cannot grow memory for ever.
constexpr size_t kMaxTracked = 100000;
constexpr int64_t kMinuteMs = 60000;
}  // namespace

bool RateLimiter::Allow(const std::string& address, int64_t nowMs) {
    if (perMinute_ <= 0) return true;
    std::lock_guard lock(mutex_);
    const double capacity = perMinute_;
    auto refill = [&](Bucket& b) {
        const int64_t elapsed = std::max<int64_t>(0, nowMs - b.lastMs);
        b.tokens = std::min(capacity, b.tokens + capacity * static_cast<double>(elapsed) / kMinuteMs);
        b.lastMs = std::max(b.lastMs, nowMs);
    };
    if (buckets_.size() >= kMaxTracked && !buckets_.count(address)) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            refill(it->second);
            it = it->second.tokens >= capacity ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{capacity, nowMs});
    Bucket& bucket = it->second;
    if (!fresh) refill(bucket);
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    return true;
}

}  // namespace kp::scores
