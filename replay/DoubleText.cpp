#include "replay/DoubleText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kp::replay {

namespace {

struct Decimal {
    std::string digits;  // no leading or trailing zeros
    int exponent = 0;    // of the first digit
};

// The decimal printf rounds `value` to with `count` significant digits.
Decimal Rounded(double value, int count) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*e", count - 1, value);
    Decimal d;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.digits += *p;
    d.exponent = std::atoi(p + 1);
    return d;
}

double ReadBack(const Decimal& d) {
    const std::string text = d.digits + "e" + std::to_string(d.exponent - static_cast<int>(d.digits.size()) + 1);
    return std::strtod(text.c_str(), nullptr);
}

// The neighbour `step` (+1 or -1) units away in the last digit.
Decimal Neighbour(Decimal d, int step) {
    std::string& s = d.digits;
    if (step > 0) {
        int i = static_cast<int>(s.size()) - 1;
        while (i >= 0 && s[i] == '9') s[i--] = '0';
        if (i < 0) {
            s.insert(s.begin(), '1');
            s.pop_back();
            ++d.exponent;
        } else {
            ++s[i];
        }
    } else {
        int i = static_cast<int>(s.size()) - 1;
        while (i >= 0 && s[i] == '0') s[i--] = '9';
        if (i < 0) return Decimal{};
        --s[i];
        if (s[0] == '0') {
            s.erase(s.begin());
            s.push_back('9');
            --d.exponent;
        }
    }
    return d;
}

void Trim(Decimal& d) {
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
}

// The fewest significant digits that read back exactly; among those, the
// closest to the value, which is printf's rounding unless the value sits
// at a power of two, where the gap below is half the gap above.
Decimal Shortest(double value) {
    for (int count = 1; count <= 17; ++count) {
        Decimal d = Rounded(value, count);
        if (ReadBack(d) == value) return Trim(d), d;
        for (int step : {1, -1}) {
            Decimal n = Neighbour(d, step);
            if (!n.digits.empty() && n.digits.size() == static_cast<size_t>(count) && ReadBack(n) == value)
                return Trim(n), n;
        }
    }
    Decimal d = Rounded(value, 17);
    return Trim(d), d;
}

std::string FixedForm(double value, const Decimal& d) {
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent >= n - 1) {
        // A whole number: its exact digits are as short as the shortest
        // digits padded with zeros, and closer to the value, so they win.
        char buf[320];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    if (d.exponent >= 0) return d.digits.substr(0, d.exponent + 1) + "." + d.digits.substr(d.exponent + 1);
    return "0." + std::string(static_cast<size_t>(-d.exponent - 1), '0') + d.digits;
}

std::string ExponentForm(const Decimal& d) {
    std::string s = d.digits.substr(0, 1);
    if (d.digits.size() > 1) s += "." + d.digits.substr(1);
    const int e = d.exponent < 0 ? -d.exponent : d.exponent;
    s += d.exponent < 0 ? "e-" : "e+";
    if (e < 10) s += '0';
    return s + std::to_string(e);
}

}  // namespace

std::string ShortestText(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isinf(value)) return sign + "inf";
    if (value == 0) return sign + "0";
    const Decimal d = Shortest(std::fabs(value));
    std::string fixed = FixedForm(std::fabs(value), d), exponent = ExponentForm(d);
    return sign + (exponent.size() < fixed.size() ? exponent : fixed);
}

}  // namespace kp::replay
