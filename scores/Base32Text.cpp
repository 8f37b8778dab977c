/*
 * Converts bytes to and from 32-symbol text by way of a string of '0' and '1' characters. Encoding
 * spreads each byte into eight bit characters, pads the front with zeros to a multiple of five and
 * maps each group of five to a symbol. Decoding reverses this through a lookup table built at
 * compile time, padding at the front to a multiple of eight.
 */
#include "scores/Base32Text.h"

#include <array>
#include <cstdint>

namespace kp {

namespace {

// Value of each symbol, or -1 for a character the decoder skips.
constexpr std::array<int8_t, 256> kSymbolValue = [] {
    std::array<int8_t, 256> table{};
    // Any character not in the alphabet keeps -1, which SymbolsToBits skips.
    table.fill(-1);
    for (size_t i = 0; i < kBase32Alphabet.size(); ++i)
        table[static_cast<unsigned char>(kBase32Alphabet[i])] = static_cast<int8_t>(i);
    return table;
}();

static_assert(kBase32Alphabet.size() == 32);
// Each symbol must be an uppercase letter or digit and must map back to its own index; a repeated
// symbol fails, as its later index overwrites the table entry.
static_assert([] {
    for (size_t i = 0; i < 32; ++i) {
        const char c = kBase32Alphabet[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
        if (kSymbolValue[static_cast<unsigned char>(c)] != static_cast<int8_t>(i)) return false;  // a repeat
    }
    return true;
}());

void AppendBits(std::string& out, unsigned value, int count) {
    for (int bit = count - 1; bit >= 0; --bit) out.push_back(((value >> bit) & 1u) ? '1' : '0');
}

// Up to five bit characters as a symbol number; anything but '0' is a 1.
unsigned SymbolNumber(std::string_view group) {
    unsigned v = 0;
    // Any non-'0' character counts as a 1 here, whereas ByteOf counts only '1'.
    for (char c : group) v = (v << 1) | (c != '0' ? 1u : 0u);
    return v;
}

// Eight bit characters as a byte; only '1' is a 1.
unsigned char ByteOf(std::string_view group) {
    unsigned v = 0;
    for (char c : group) v = (v << 1) | (c == '1' ? 1u : 0u);
    return static_cast<unsigned char>(v);
}

}  // namespace

std::string TextToBits(std::string_view text) {
    std::string bits;
    bits.reserve(text.size() * 8);
    for (char c : text) AppendBits(bits, static_cast<unsigned char>(c), 8);
    return bits;
}

std::string BitsToSymbols(std::string_view bits) {
    // Example: two bytes give 16 bits, so pad is 4, making 20 bits and four symbols.
    const size_t pad = (5 - bits.size() % 5) % 5;
    std::string padded(pad, '0');
    padded.append(bits);
    std::string symbols;
    symbols.reserve(padded.size() / 5);
    for (size_t at = 0; at < padded.size(); at += 5)
        symbols.push_back(kBase32Alphabet[SymbolNumber(std::string_view(padded).substr(at, 5))]);
    return symbols;
}

std::string SymbolsToBits(std::string_view symbols) {
    std::string bits;
    bits.reserve(symbols.size() * 5);
    for (char c : symbols) {
        const int v = kSymbolValue[static_cast<unsigned char>(c)];
        // Lowercase letters, '=', spaces and other characters outside the alphabet contribute no
        // bits.
        if (v >= 0) AppendBits(bits, static_cast<unsigned>(v), 5);
    }
    return bits;
}

std::string BitsToText(std::string_view bits) {
    // Continuing the example: four symbols give 20 bits, pad is 4, so 24 bits decode to three
    // bytes, the first a NUL.
    const size_t pad = (8 - bits.size() % 8) % 8;
    std::string padded(pad, '0');
    padded.append(bits);
    std::string text;
    text.reserve(padded.size() / 8);
    for (size_t at = 0; at < padded.size(); at += 8)
        text.push_back(static_cast<char>(ByteOf(std::string_view(padded).substr(at, 8))));
    return text;
}

std::string Base32TextEncode(std::string_view text) { return BitsToSymbols(TextToBits(text)); }

std::string Base32TextDecode(std::string_view symbols) { return BitsToText(SymbolsToBits(symbols)); }

}  // namespace kp
