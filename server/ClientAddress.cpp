/*
 * Turns a client's address text into canonical keys by parsing it with inet_pton and printing it
 * back with inet_ntop, so different spellings of one address, such as "::0:1" and "::1", give the
 * same key.
 */
#include "server/ClientAddress.h"

#include <arpa/inet.h>

#include <cstring>

namespace kp::scores {

std::optional<ClientKeys> ClientKeysOf(std::string_view text) {
    // Text at least INET6_ADDRSTRLEN long could not fit in `out` as an address, so it is refused
    // before any parsing.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    const std::string z(text);
    char out[INET6_ADDRSTRLEN];
    in_addr v4{};
    if (inet_pton(AF_INET, z.c_str(), &v4) == 1) {
        if (!inet_ntop(AF_INET, &v4, out, sizeof out)) return std::nullopt;
        return ClientKeys{out, {}};
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, z.c_str(), &v6) != 1) return std::nullopt;
    // This is the ::ffff:0:0/96 prefix; an IPv4 address mapped into IPv6 is keyed by its last four
    // bytes, printed as IPv4.
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(v6.s6_addr, kMapped, sizeof kMapped) == 0) {
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        if (!inet_ntop(AF_INET, &v4, out, sizeof out)) return std::nullopt;
        return ClientKeys{out, {}};
    }
    ClientKeys keys;
    if (!inet_ntop(AF_INET6, &v6, out, sizeof out)) return std::nullopt;
    keys.address = out;
    // Zeroing the last eight bytes leaves the /64 network, so "2001:db8::5:1" becomes
    // "2001:db8::".
    std::memset(v6.s6_addr + 8, 0, 8);
    if (!inet_ntop(AF_INET6, &v6, out, sizeof out)) return std::nullopt;
    keys.prefix = std::string(out) + "/64";
    return keys;
}

std::optional<std::string> CanonicalAddress(std::string_view text) {
    auto keys = ClientKeysOf(text);
    if (!keys) return std::nullopt;
    return std::move(keys->address);
}

}  // namespace kp::scores
