#pragma once
// Canvas text: fonts found by family name (each platform knows where its
// font files are), opened at the original's point sizes at 96 dpi, and rendered texts cached so that drawing
// the same heads-up numbers every tick costs next to nothing.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/Bitmap.h"
#include "platform/Surface.h"

struct _TTF_Font;

namespace kp {

class FontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file of a family's regular face; throws FontError when there is none.
using FontFinder = std::string (*)(const std::string& family);

class TextRenderer {
public:
    explicit TextRenderer(FontFinder finder);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Texts are the game's bytes: 0x80 to 0xFF draw as their Windows-1252
    // characters (see platform/Cp1252.h).
    const Bitmap& Render(const std::string& family, int size, Rgb color, const std::string& text);
    int Width(const std::string& family, int size, const std::string& text);

private:
    _TTF_Font* Font(const std::string& family, int size);

    FontFinder finder_;
    std::map<std::string, std::string> files_;             // family -> file
    std::map<std::pair<std::string, int>, _TTF_Font*> fonts_;
    std::unordered_map<std::string, Bitmap> rendered_;
    std::unordered_map<std::string, int> widths_;
};

}  // namespace kp
