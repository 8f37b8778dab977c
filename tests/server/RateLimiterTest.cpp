// The limits per client: per address, refilling evenly over a minute, and
// per IPv6 /64; and how an address is told apart from its /64.
#include <gtest/gtest.h>

#include "server/ClientAddress.h"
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

// A host that hops between the addresses of its /64 gets no more than a
// few addresses would; an IPv4 address mapped into IPv6 is that address.
TEST(RateLimiter, AnIPv6AddressDrawsOnItsOwnAllowanceAndOnItsSlash64s) {
    RateLimiter limiter(2);  // a /64: four times that
    int64_t now = 1'000'000;
    for (int host = 1; host <= 4; ++host) {
        const std::string address = "2001:db8::" + std::to_string(host);
        EXPECT_TRUE(limiter.Allow(address, now)) << address;
        EXPECT_TRUE(limiter.Allow(address, now)) << address;
        const RateLimiter::Verdict own = limiter.Take(address, now);
        EXPECT_FALSE(own.allowed) << address;
        EXPECT_EQ(own.retryAfterSeconds, 30) << address;  // half a minute refills one of two
    }
    const RateLimiter::Verdict spent = limiter.Take("2001:db8::5", now);
    EXPECT_FALSE(spent.allowed);
    EXPECT_EQ(spent.retryAfterSeconds, 8);  // 7.5 s refill one of the /64's eight
    EXPECT_TRUE(limiter.Allow("2001:db8:0:1::5", now));  // the next /64 is another client
    now += 7'500;
    EXPECT_TRUE(limiter.Allow("2001:db8::5", now));
    EXPECT_FALSE(limiter.Allow("2001:db8::6", now));

    EXPECT_TRUE(limiter.Allow("::ffff:192.0.2.1", now));
    EXPECT_TRUE(limiter.Allow("192.0.2.1", now));
    EXPECT_FALSE(limiter.Allow("::FFFF:192.0.2.1", now));
    EXPECT_TRUE(limiter.Allow("192.0.2.2", now));  // IPv4 neighbours are strangers
}

TEST(ClientAddress, AnAddressAndItsShare) {
    struct Case {
        const char* text;
        const char* address;  // null: not an address
        const char* share;
    };
    const Case cases[] = {
        {"192.0.2.7", "192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7", "192.0.2.7"},
        {"2001:DB8:0:0:1::1", "2001:db8::1:0:0:1", "2001:db8::/64"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"::1", "::1", "::/64"},
        {"", nullptr, nullptr},
        {"localhost", nullptr, nullptr},
        {"192.0.2.7, 10.0.0.1", nullptr, nullptr},
        {"fe80::1%eth0", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto keys = ClientKeysOf(c.text);
        ASSERT_EQ(keys.has_value(), c.address != nullptr) << c.text;
        if (!keys) continue;
        EXPECT_EQ(keys->address, c.address) << c.text;
        EXPECT_EQ(keys->Share(), c.share) << c.text;
    }
}

}  // namespace
}  // namespace kp::scores
