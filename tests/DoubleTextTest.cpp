// The state texts' doubles must read the same in every build; where the
// standard library has std::to_chars(double), ours must agree with it.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "replay/DoubleText.h"

namespace {

std::string Library(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

double FromBits(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

TEST(DoubleText, AgreesWithTheStandardLibrary) {
    const double cases[] = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 2.5, 100.0, 1e15, 1e16, 1e17, 1e21, 1e22, 1e23,
                            123456789012345678.0, 1.5e-7, 0.0001, 0.00001, 1e-5, 5e-324, 2.2250738585072014e-308,
                            std::numeric_limits<double>::max(), 9007199254740993.0, 0.3, 2.0 / 3, 1e-300,
                            // powers of two, where the gap below is half the gap above
                            std::ldexp(1.0, -1074), std::ldexp(1.0, 60), std::ldexp(1.0, 1023), std::ldexp(1.0, -1022),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double v : cases) EXPECT_EQ(kp::replay::ShortestText(v), Library(v)) << Library(v);

    // What the game holds: positions and speeds in small steps, ages in ticks.
    for (int k = -20000; k <= 20000; ++k) {
        for (double v : {k / 20.0, k / 3.0, k * 0.1, k * 1.5, std::cos(k / 20.0) * 3}) {
            ASSERT_EQ(kp::replay::ShortestText(v), Library(v)) << Library(v);
        }
    }
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        ASSERT_EQ(kp::replay::ShortestText(p), Library(p)) << e;
        ASSERT_EQ(kp::replay::ShortestText(std::nextafter(p, 0.0)), Library(std::nextafter(p, 0.0))) << e;
    }
    // Any bit pattern at all.
    uint64_t s = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 300000; ++i) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        const double v = FromBits(s);
        if (std::isnan(v)) continue;
        ASSERT_EQ(kp::replay::ShortestText(v), Library(v)) << Library(v);
    }
}

}  // namespace
