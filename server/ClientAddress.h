#pragma once
// Who a request comes from, as the limits and the fair share of the
// verification queue count it. One IPv6 host commonly holds a whole /64 and
// may take any address in it, so an IPv6 address also counts with its /64;
// an IPv4 address (also one mapped into IPv6) stands alone.
#include <optional>
#include <string>
#include <string_view>

namespace kp::scores {

struct ClientKeys {
    std::string address;  // canonical text: "192.0.2.7", "2001:db8::1"
    std::string prefix;   // "2001:db8::/64" for IPv6; empty for IPv4
    // What one client's share is counted under: the /64 of an IPv6 address,
    // or the IPv4 address.
    const std::string& Share() const { return prefix.empty() ? address : prefix; }
};

// nullopt when `text` is not an IP address.
std::optional<ClientKeys> ClientKeysOf(std::string_view text);

// The canonical text of an IP address (IPv4 mapped into IPv6 as IPv4), or
// nullopt when `text` is not one.
std::optional<std::string> CanonicalAddress(std::string_view text);

}  // namespace kp::scores
