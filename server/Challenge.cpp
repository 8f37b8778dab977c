/*
 * Builds and checks signed challenges. Mint lays out the issue time and the nonce, appends a
 * truncated HMAC over the label and both, and encodes the 40 bytes in URL-safe base64. Check
 * decodes, recomputes the MAC over the first 24 bytes, compares it in constant time, and only then
 * reads the time back. The base64 pair is strict so that each accepted text has one spelling. A
 * signer holds only its secret, so any instance with the same secret checks another's challenges.
 */
#include "server/Challenge.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "server/Token.h"

namespace kp::scores {

namespace {

constexpr size_t kIssuedBytes = 8;
constexpr size_t kMacBytes = 16;
constexpr size_t kSignedBytes = kIssuedBytes + kChallengeNonceBytes;
static_assert(kSignedBytes + kMacBytes == protocol::kChallengeBytes);
// 40 bytes are 320 bits, which round up to 54 six-bit characters.
static_assert((protocol::kChallengeBytes * 8 + 5) / 6 == protocol::kChallengeChars);

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::string Base64UrlEncode(std::string_view bytes) {
    std::string out;
    // One character per started six bits: 3 bytes give (24 + 5) / 6 = 4.
    out.reserve((bytes.size() * 8 + 5) / 6);
    uint32_t bits = 0;
    int held = 0;
    for (unsigned char b : bytes) {
        bits = (bits << 8) | b;
        held += 8;
        while (held >= 6) {
            held -= 6;
            out.push_back(kAlphabet[(bits >> held) & 63]);
        }
    }
    // Leftover bits go to the top of a last character, with its low bits zero; one byte leaves 2
    // bits, padded with 4 zeros.
    if (held > 0) out.push_back(kAlphabet[(bits << (6 - held)) & 63]);
    return out;
}

bool Base64UrlDecode(std::string_view text, std::string& bytes) {
    // A lone sextet holds no whole byte: no encoding ends so.
    if (text.size() % 4 == 1) return false;
    std::string out;
    out.reserve(text.size() * 6 / 8);
    uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        const int v = Sextet(c);
        if (v < 0) return false;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    // The bits past the last byte must be zero, so each byte string has
    // exactly one spelling.
    if ((bits & ((1u << held) - 1)) != 0) return false;
    bytes = std::move(out);
    return true;
}

ChallengeSigner::ChallengeSigner(std::string secret) : secret_(std::move(secret)) {
    if (secret_.size() < kMinSecretBytes) throw std::invalid_argument("the secret is too short");
}

std::string ChallengeSigner::Mac(std::string_view signedPart) const {
    std::string message(kChallengeLabel);
    message.append(signedPart);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // SHA-256 gives 32 bytes; any other size counts as a failure, and only the first 16 bytes are
    // kept.
    if (!HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &size) ||
        size != 32)
        throw std::runtime_error("HMAC-SHA256 failed");
    return std::string(reinterpret_cast<const char*>(mac), kMacBytes);
}

std::string ChallengeSigner::Mint(int64_t nowMs) const {
    unsigned char nonce[kChallengeNonceBytes];
    if (RAND_bytes(nonce, sizeof nonce) != 1) throw std::runtime_error("the random source failed");
    return Mint(nowMs, std::string_view(reinterpret_cast<const char*>(nonce), sizeof nonce));
}

std::string ChallengeSigner::Mint(int64_t nowMs, std::string_view nonce) const {
    // Any other length would shift the MAC and break the fixed layout that Check reads.
    if (nonce.size() != kChallengeNonceBytes) throw std::invalid_argument("a challenge's nonce is 16 bytes");
    std::string bytes;
    // Written big-endian through uint64_t, so Check's reverse conversion restores the same
    // int64_t.
    const auto issued = static_cast<uint64_t>(nowMs);
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((issued >> shift) & 0xFF));
    bytes.append(nonce);
    bytes += Mac(bytes);
    return Base64UrlEncode(bytes);
}

ChallengeCheck ChallengeSigner::Check(std::string_view text, int64_t& issuedMs) const {
    std::string bytes;
    if (!protocol::IsChallengeText(text) || !Base64UrlDecode(text, bytes) || bytes.size() != protocol::kChallengeBytes)
        return ChallengeCheck::Malformed;
    const std::string expected = Mac(std::string_view(bytes).substr(0, kSignedBytes));
    // CRYPTO_memcmp takes the same time however many bytes match, so timing reveals nothing about
    // the expected MAC.
    if (CRYPTO_memcmp(expected.data(), bytes.data() + kSignedBytes, kMacBytes) != 0) return ChallengeCheck::Forged;
    uint64_t issued = 0;
    for (size_t i = 0; i < kIssuedBytes; ++i) issued = (issued << 8) | static_cast<unsigned char>(bytes[i]);
    // issuedMs is written only on Valid; for other results it keeps its value.
    issuedMs = static_cast<int64_t>(issued);
    return ChallengeCheck::Valid;
}

const char* ChallengeCheckName(ChallengeCheck check) {
    switch (check) {
        case ChallengeCheck::Valid: return "valid";
        case ChallengeCheck::Malformed: return "malformed";
        case ChallengeCheck::Forged: return "forged";
    }
    // Reached only for a value outside the three named ones, which reads as malformed.
    return "malformed";
}

}  // namespace kp::scores
