// The base-32 text encoding: its bit order, its front padding and what that
// padding does to texts that are not a multiple of five bytes long.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scores/Base32Text.h"

namespace kp {
namespace {

using namespace std::string_literals;

// Symbol number k (from 1) of the alphabet.
char Symbol(int k) { return kBase32Alphabet[static_cast<size_t>(k - 1)]; }

TEST(ScoresBase32, WorkedExampleAbc) {
    EXPECT_EQ(TextToBits("abc"), "011000010110001001100011");
    // One zero bit in front makes 25 bits: 00110 00010 11000 10011 00011.
    const std::string expected{Symbol(7), Symbol(3), Symbol(25), Symbol(20), Symbol(4)};
    EXPECT_EQ(BitsToSymbols(TextToBits("abc")), expected);
    EXPECT_EQ(Base32TextEncode("abc"), expected);
}

TEST(ScoresBase32, BitHelpersReadTheirCharactersDifferently) {
    struct Case { const char* bits; std::string symbols; } toSymbols[] = {
        {"", ""},
        {"1", {Symbol(2)}},                  // padded in front to 00001
        {"11111", {Symbol(32)}},
        {"100000", {Symbol(2), Symbol(1)}},  // padded to 00001 00000
        {"x0001", {Symbol(18)}},             // any character but '0' is a 1 bit
        {"  0 0", {Symbol(1 + 0b11010)}},
    };
    for (const Case& c : toSymbols) EXPECT_EQ(BitsToSymbols(c.bits), c.symbols) << c.bits;

    struct Text { const char* bits; std::string text; } toText[] = {
        {"", ""},
        {"1", "\x01"s},                      // padded in front to 00000001
        {"101000001", "\x01\x41"s},
        {"x1111111", "\x7f"s},               // only '1' is a 1 bit
        {"11111111", "\xff"s},
    };
    for (const Text& c : toText) EXPECT_EQ(BitsToText(c.bits), c.text) << c.bits;
    EXPECT_EQ(SymbolsToBits(std::string{Symbol(1), Symbol(32), Symbol(6)}), "000001111100101");
}

TEST(ScoresBase32, LengthsFollowTheCeilings) {
    std::string text;
    for (size_t n = 0; n <= 21; ++n, text.push_back(static_cast<char>('a' + n))) {
        const std::string encoded = Base32TextEncode(text);
        EXPECT_EQ(encoded.size(), (8 * n + 4) / 5) << n;
        for (char c : encoded) EXPECT_NE(kBase32Alphabet.find(c), std::string_view::npos);
    }
    std::string symbols;
    for (size_t m = 0; m <= 24; ++m, symbols.push_back(Symbol(static_cast<int>(m % 32) + 1)))
        EXPECT_EQ(Base32TextDecode(symbols).size(), (5 * m + 7) / 8) << m;
}

TEST(ScoresBase32, ShortTextsComeBackWithANulInFront) {
    struct Case { std::string text; size_t symbols; std::string decoded; } cases[] = {
        {"", 0, ""},
        {"a", 2, "\0a"s},
        {"\0"s, 2, "\0\0"s},
        {"true", 7, "\0true"s},
        {"false", 8, "false"},
        {"abcdef", 10, "\0abcdef"s},
        {"NL%%%", 8, "NL%%%"},
    };
    for (const Case& c : cases) {
        const std::string encoded = Base32TextEncode(c.text);
        EXPECT_EQ(encoded.size(), c.symbols) << c.text;
        EXPECT_EQ(Base32TextDecode(encoded), c.decoded) << c.text;
    }
}

TEST(ScoresBase32, TextsOfFiveByteMultiplesComeBackExactly) {
    std::string every;  // every byte value, NUL and 0xFF included
    for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
    every += "abcd";  // 260 bytes
    std::vector<std::string> texts = {"false", "\0\0\0\0\0"s, "ANONYMOUS%", "\xff\x00\x80\x7f\x01"s, every};
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        std::string t(static_cast<size_t>(5 * (rng() % 12)), '\0');
        for (char& c : t) c = static_cast<char>(rng() & 0xff);
        texts.push_back(t);
    }
    for (const std::string& t : texts) ASSERT_EQ(Base32TextDecode(Base32TextEncode(t)), t) << t.size();
}

TEST(ScoresBase32, DecoderSkipsCharactersOutsideTheAlphabet) {
    const std::string clean = Base32TextEncode("BOB%%");
    std::string noisy;
    for (char c : clean) {
        noisy += c;
        noisy += "\r\n a-z=01 89\x80\t";  // lower case, digits 0, 1, 8, 9 and others are no symbols
    }
    EXPECT_EQ(Base32TextDecode(noisy), "BOB%%");
    EXPECT_EQ(Base32TextDecode("\r\n"), "");
    EXPECT_EQ(Base32TextDecode("mzqwyf"), "");  // lower case is not the same symbol
}

}  // namespace
}  // namespace kp
