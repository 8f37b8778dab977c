/*
 * Issues and checks the service's tokens and derives client tags, all from one HMAC-SHA256 under
 * the secret. Issue draws a fresh nonce from OpenSSL's random source and appends the hex MAC of
 * the stamped message. Check verifies the token's shape before computing any MAC, compares MACs in
 * constant time, and only then judges the issue time. Failures of the random source or of HMAC
 * throw runtime_error.
 */
#include "server/Token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace kp::scores {

namespace {

// 16 bytes, written as 32 hex digits.
constexpr size_t kNonceBytes = 16;
// SHA-256's output size; its hex form is 64 digits.
constexpr size_t kMacBytes = 32;

// High nibble first: the byte 0xa7 becomes "a7".
std::string Hex(const unsigned char* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

// Empty input passes; callers check length before this.
bool IsLowerHex(std::string_view s) { return s.find_first_not_of("0123456789abcdef") == std::string_view::npos; }

void RandomBytes(unsigned char* out, size_t size) {
    if (RAND_bytes(out, static_cast<int>(size)) != 1) throw std::runtime_error("the random source failed");
}

}  // namespace

TokenSigner::TokenSigner(std::string secret) : secret_(std::move(secret)) {
    // Checked here, so every MAC is keyed with at least kMinSecretBytes.
    if (secret_.size() < kMinSecretBytes) throw std::invalid_argument("the secret is too short");
}

std::string TokenSigner::Mac(std::string_view message) const {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Requiring exactly 32 bytes means Hex always yields the 64 digits that Check expects.
    if (!HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &size) ||
        size != kMacBytes)
        throw std::runtime_error("HMAC-SHA256 failed");
    return Hex(mac, size);
}

std::string TokenSigner::Tag(std::string_view text) const {
    // Prefixed, so no tag is ever a token's MAC; 128 bits tell clients apart.
    return Mac("client:" + std::string(text)).substr(0, 32);
}

std::string TokenSigner::Issue(int64_t now) const {
    unsigned char nonce[kNonceBytes];
    RandomBytes(nonce, sizeof nonce);
    // Example: now=1000 gives "1000.<32 hex digits>", and the MAC is taken over exactly that text.
    const std::string message = std::to_string(now) + "." + Hex(nonce, sizeof nonce);
    return message + "." + Mac(message);
}

TokenCheck TokenSigner::Check(std::string_view token, int64_t now, std::string& nonce, int64_t& keepUntil,
                              int64_t lifetime) const {
    const size_t dot1 = token.find('.');
    // With no first dot, dot2 stays npos and the token is Malformed.
    const size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return TokenCheck::Malformed;
    const std::string_view issuedText = token.substr(0, dot1);
    const std::string_view nonceText = token.substr(dot1 + 1, dot2 - dot1 - 1);
    const std::string_view macText = token.substr(dot2 + 1);
    // At most 12 digits keeps stoll far below int64's range.
    if (issuedText.empty() || issuedText.size() > 12 ||
        issuedText.find_first_not_of("0123456789") != std::string_view::npos ||
        nonceText.size() != 2 * kNonceBytes || !IsLowerHex(nonceText) || macText.size() != 2 * kMacBytes ||
        !IsLowerHex(macText))
        return TokenCheck::Malformed;

    // Recomputed over the token's own bytes up to the second dot; both MACs are 64 digits, so
    // memcmp reads equal lengths.
    const std::string expected = Mac(token.substr(0, dot2));
    if (CRYPTO_memcmp(expected.data(), macText.data(), expected.size()) != 0) return TokenCheck::BadSignature;

    const int64_t issued = std::stoll(std::string(issuedText));
    // With now=1000, an issued time of 1030 is taken and 1031 is FromTheFuture.
    if (issued > now + kTokenClockSkewSeconds) return TokenCheck::FromTheFuture;
    // With the default lifetime and now=1000, issued=400 (age 600) is Valid and 399 is Expired.
    if (now - issued > lifetime) return TokenCheck::Expired;
    nonce = std::string(nonceText);
    // Example: issued=1000 gives keepUntil=1630.
    keepUntil = issued + kTokenLifetimeSeconds + kTokenClockSkewSeconds;
    return TokenCheck::Valid;
}

std::string RandomSecret() {
    // 32 bytes, twice kMinSecretBytes; zero bytes are kept because the size is explicit.
    std::string secret(32, '\0');
    RandomBytes(reinterpret_cast<unsigned char*>(secret.data()), secret.size());
    return secret;
}

const char* TokenCheckName(TokenCheck check) {
    switch (check) {
        case TokenCheck::Valid: return "valid";
        case TokenCheck::Malformed: return "malformed";
        case TokenCheck::BadSignature: return "bad-signature";
        case TokenCheck::Expired: return "expired";
        case TokenCheck::FromTheFuture: return "from-the-future";
    }
    // Only for values outside the enum.
    return "unknown";
}

}  // namespace kp::scores
