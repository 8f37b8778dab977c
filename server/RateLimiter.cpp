#include "server/RateLimiter.h"

#include <algorithm>
#include <cmath>

#include "server/ClientAddress.h"

namespace kp::scores {

namespace {
// Past this many clients, full buckets are dropped (they hold nothing a new
// bucket would not), so a flood of addresses cannot grow memory for ever.
// At most once a second, so the sweep is not paid on every request of such
// a flood.
constexpr size_t kMaxTracked = 100000;
constexpr int64_t kSweepEveryMs = 1000;
constexpr int64_t kMinuteMs = 60000;
}  // namespace

RateLimits DefaultRateLimits() {
    return {
        // One a game, and a token costs nothing to keep; generous, yet a
        // token farm is slowed down.
        {"availability", 60},
        // One a game, as it starts; signed, never stored.
        {"challenge", 60},
        // One a game, as it ends; stored once a challenge.
        {"game-end", 60},
        {"submission", 10},
        // One a game, after its submission.
        {"upload", 10},
    };
}

RateLimiter::Bucket& RateLimiter::Buckets::Find(const std::string& key, int64_t nowMs) {
    const auto refill = [&](Bucket& b) {
        const int64_t elapsed = std::max<int64_t>(0, nowMs - b.lastMs);
        b.tokens = std::min(capacity, b.tokens + capacity * static_cast<double>(elapsed) / kMinuteMs);
        b.lastMs = std::max(b.lastMs, nowMs);
    };
    if (byKey.size() >= kMaxTracked && nowMs - sweptMs >= kSweepEveryMs && !byKey.count(key)) {
        sweptMs = nowMs;
        for (auto it = byKey.begin(); it != byKey.end();) {
            refill(it->second);
            it = it->second.tokens >= capacity ? byKey.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = byKey.try_emplace(key, Bucket{capacity, nowMs});
    if (!fresh) refill(it->second);
    return it->second;
}

int64_t RateLimiter::Buckets::WaitMs(const Bucket& bucket) const {
    if (bucket.tokens >= 1.0) return 0;
    return static_cast<int64_t>(std::ceil((1.0 - bucket.tokens) * kMinuteMs / capacity));
}

RateLimiter::Verdict RateLimiter::Take(std::string_view address, int64_t nowMs) {
    if (perMinute_ <= 0) return {};
    const auto keys = ClientKeysOf(address);
    std::lock_guard lock(mutex_);
    Bucket& own = addresses_.Find(keys ? keys->address : std::string(address), nowMs);
    Bucket* prefix = keys && !keys->prefix.empty() ? &prefixes_.Find(keys->prefix, nowMs) : nullptr;
    const int64_t waitMs = std::max(addresses_.WaitMs(own), prefix ? prefixes_.WaitMs(*prefix) : 0);
    if (waitMs > 0) return {false, static_cast<int>(std::max<int64_t>(1, (waitMs + 999) / 1000))};
    own.tokens -= 1.0;
    if (prefix) prefix->tokens -= 1.0;
    return {};
}

}  // namespace kp::scores
