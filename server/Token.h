#pragma once
// The one-time value p that the availability check hands out and a
// submission must carry back: "<issued>.<nonce>.<mac>", where issued is the
// Unix time in seconds, nonce 16 random bytes and mac the HMAC-SHA256 of
// "<issued>.<nonce>" under the service's secret, both in lower-case hex.
// Any instance holding the same secret accepts it; the database remembers
// which nonces were used, so it is accepted once across all of them.
#include <cstdint>
#include <string>
#include <string_view>

namespace kp::scores {

inline constexpr int64_t kTokenLifetimeSeconds = 600;
// Clocks of several instances never agree exactly: a token stamped this far
// in the future is still taken.
inline constexpr int64_t kTokenClockSkewSeconds = 30;
inline constexpr size_t kMinSecretBytes = 16;

enum class TokenCheck { Valid, Malformed, BadSignature, Expired, FromTheFuture };

class TokenSigner {
public:
    explicit TokenSigner(std::string secret);

    std::string Issue(int64_t now) const;
    // On Valid, nonce receives the token's nonce and keepUntil the time after
    // which it would be refused as expired anyway (so its used-mark may go).
    // `lifetime`: how old a token may be; a replay's upload, which follows
    // its submission, takes tokens somewhat older than a submission does.
    TokenCheck Check(std::string_view token, int64_t now, std::string& nonce, int64_t& keepUntil,
                     int64_t lifetime = kTokenLifetimeSeconds) const;

    // A name for `text` that only holders of the secret can tie back to it:
    // the database tells clients' shares of the queue apart by it without
    // ever holding an address. Instances that share a database share the
    // secret, so they name a client alike.
    std::string Tag(std::string_view text) const;

private:
    std::string Mac(std::string_view message) const;
    std::string secret_;
};

// Secret bytes from the system's random source.
std::string RandomSecret();

const char* TokenCheckName(TokenCheck check);

}  // namespace kp::scores
