#pragma once
// The game's reversible text encoding: bytes become a string of bit
// characters, eight per byte, and the bits become symbols, five per symbol.
// Both directions pad at the front, so only texts whose length is a multiple
// of 5 bytes come back unchanged; every other text comes back with one NUL in
// front. Callers pad their texts (see docs/base32.md).
//
// Stands alone (no game headers) so the fuzzers can build it by itself.
#include <string>
#include <string_view>

namespace kp {

// Symbol k (from 0) stands for the 5-bit value k. The online score service
// decodes with its own copy of this table: change both or neither.
inline constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Eight bit characters per byte, most significant first.
std::string TextToBits(std::string_view text);
// Zero bits in front up to a multiple of 5, then one symbol per group; every
// character other than '0' counts as a 1 bit.
std::string BitsToSymbols(std::string_view bits);
// Five bit characters per symbol; characters outside the alphabet add nothing.
std::string SymbolsToBits(std::string_view symbols);
// Zero bits in front up to a multiple of 8, then one byte per group; only '1'
// counts as a 1 bit.
std::string BitsToText(std::string_view bits);

std::string Base32TextEncode(std::string_view text);
std::string Base32TextDecode(std::string_view symbols);

}  // namespace kp
