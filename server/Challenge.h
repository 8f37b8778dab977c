#pragma once
// The challenge a game asks for as it starts (GET /api/challenge), and names
// again when it reports its end and uploads its replay. It is stateless and
// signed, so giving one out stores nothing, and any instance holding the
// service's secret tells one it gave from a forgery:
//
//   issued  8 bytes  milliseconds since 1970 when it was given, big-endian
//   nonce  16 bytes  random, so no two games share one
//   mac    16 bytes  the first half of HMAC-SHA256(secret, kChallengeLabel +
//                    issued + nonce)
//
// sent as URL-safe base64 without padding: protocol::kChallengeChars (54)
// characters. The label keeps a challenge's MAC from ever being a token's.
#include <cstdint>
#include <string>
#include <string_view>

#include "replay/ReplayFile.h"
#include "replay/ServiceProtocol.h"

namespace kp::scores {

inline constexpr std::string_view kChallengeLabel = "kelpmoor-challenge";
inline constexpr size_t kChallengeNonceBytes = 16;
// Instances' clocks never agree exactly: a challenge stamped this far ahead
// of ours still counts.
inline constexpr int64_t kChallengeClockSkewMs = 30 * 1000;
// An end report is taken for a challenge given no longer ago than the
// longest game and this much more (a slow network, a late report).
inline constexpr int64_t kEndReportSlackMs = 10 * 60 * 1000;
inline constexpr int64_t kEndReportMaxAgeMs = static_cast<int64_t>(replay::kMaxGameMs) + kEndReportSlackMs;

enum class ChallengeCheck { Valid, Malformed, Forged };

class ChallengeSigner {
public:
    explicit ChallengeSigner(std::string secret);

    // A fresh challenge given at nowMs.
    std::string Mint(int64_t nowMs) const;
    // The same with the nonce chosen (kChallengeNonceBytes of it).
    std::string Mint(int64_t nowMs, std::string_view nonce) const;
    // Valid when `text` is exactly a challenge this secret signed, in the one
    // spelling Mint gives it (a text that decodes to the same bytes but is
    // spelt otherwise is Malformed: a challenge is compared as text, and a
    // second spelling would be a second challenge); issuedMs then receives
    // when it was given.
    ChallengeCheck Check(std::string_view text, int64_t& issuedMs) const;

private:
    std::string Mac(std::string_view signedPart) const;
    std::string secret_;
};

const char* ChallengeCheckName(ChallengeCheck check);

// URL-safe base64 without padding, and its strict inverse: false for any
// character outside the alphabet, a length no encoding has, or spare bits
// that are not zero.
std::string Base64UrlEncode(std::string_view bytes);
bool Base64UrlDecode(std::string_view text, std::string& bytes);

}  // namespace kp::scores
