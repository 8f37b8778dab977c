// Any bytes decode, to the length the symbols in them promise; and whatever
// decodes also encodes back to exactly those symbols when they fill whole bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scores/Base32Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::string symbols;
    for (char c : input)
        if (kp::kBase32Alphabet.find(c) != std::string_view::npos) symbols.push_back(c);
    const std::string text = kp::Base32TextDecode(input);
    if (text.size() != (5 * symbols.size() + 7) / 8) abort();
    if (kp::Base32TextDecode(symbols) != text) abort();  // foreign characters add nothing
    if (symbols.size() % 8 == 0 && kp::Base32TextEncode(text) != symbols) abort();

    // The same bytes as a text: a multiple of five comes back exactly, any
    // other length with one NUL in front.
    const std::string back = kp::Base32TextDecode(kp::Base32TextEncode(input));
    if (back != (size % 5 == 0 ? input : std::string(1, '\0') + input)) abort();
    return 0;
}
