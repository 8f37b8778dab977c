#pragma once
// Names and countries are bytes, as the first version of the game kept them:
// bytes 0x80 to 0xFF are Windows-1252 characters. Text drawing and anything
// that must show such a text as Unicode convert here, at the boundary; the
// game itself stores and writes the bytes unchanged.
#include <string>
#include <string_view>

namespace kp {

// The Unicode code point Windows-1252 gives a byte. The five bytes the code
// page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their own
// value, as Windows converts them.
char32_t Cp1252CodePoint(unsigned char byte);

// The bytes as UTF-8 text, one character per byte; always valid UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);

}  // namespace kp
