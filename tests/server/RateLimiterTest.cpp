// The submission limit: per address, refilling evenly over a minute.
#include <gtest/gtest.h>

#include "server/RateLimiter.h"

namespace kp::scores {
namespace {

TEST(RateLimiter, EachAddressHasItsOwnMinuteThatRefillsEvenly) {
    RateLimiter limiter(3);
    int64_t now = 1'000'000;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("10.0.0.1", now)) << i;
    EXPECT_FALSE(limiter.Allow("10.0.0.1", now));
    EXPECT_TRUE(limiter.Allow("10.0.0.2", now));  // another address is not held back

    now += 19'000;  // a third of a minute refills less than one
    EXPECT_FALSE(limiter.Allow("10.0.0.1", now));
    now += 1'100;
    EXPECT_TRUE(limiter.Allow("10.0.0.1", now));
    EXPECT_FALSE(limiter.Allow("10.0.0.1", now));

    now += 10 * 60'000;  // a long pause fills the bucket, but no further
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("10.0.0.1", now)) << i;
    EXPECT_FALSE(limiter.Allow("10.0.0.1", now));

    now -= 5'000;  // a clock that steps back refills nothing
    EXPECT_FALSE(limiter.Allow("10.0.0.1", now));
}

TEST(RateLimiter, ZeroIsNoLimit) {
    RateLimiter limiter(0);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.Allow("10.0.0.1", 0));
}

}  // namespace
}  // namespace kp::scores
