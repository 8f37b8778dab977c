#pragma once
// The software back buffer every frame is drawn into, the same pixels
// headless and on screen.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace kp {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct TextRecord {
    std::string text;
    int x = 0, y = 0, size = 0;
    Rgb color;
};

class TextRenderer;

class Surface {
public:
    Surface(int width, int height);

    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<uint32_t>& Pixels() const { return pixels_; }
    uint32_t Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // Switched off, drawing costs next to nothing and leaves the pixels as
    // they are, for ticks whose picture nobody will see (re-running a game,
    // frames between two refreshes of the display). Texts are still noted.
    void SetDrawingEnabled(bool on) { drawing_ = on; }
    bool DrawingEnabled() const { return drawing_; }

    void Fill(Rgb color);
    // Draws a frame of `bitmap` stretched to the rectangle, leaving out its
    // transparent pixels; a frame outside the picture draws nothing.
    void DrawFrame(const Bitmap& bitmap, int frame, int x, int y, int w, int h);

    // Text through the canvas: clear brush, top-left at (x, y).
    void SetTextRenderer(TextRenderer* renderer) { text_ = renderer; }
    void DrawText(const std::string& font, int size, Rgb color, int x, int y, const std::string& text);
    int TextWidth(const std::string& font, int size, const std::string& text);

    // Texts drawn since the last EndFrame, and those of the frame before.
    void EndFrame();
    const std::vector<TextRecord>& LastFrameTexts() const { return lastTexts_; }

    // Blends n translucent pixels (0 < alpha < 255) over dst.
    static void BlendRun(const uint32_t* src, uint32_t* dst, int n);

    bool SavePng(const std::string& path, std::string& error) const;
    static bool SavePng(const std::vector<uint32_t>& pixels, int width, int height, const std::string& path,
                        std::string& error);

private:
    void BlitUnscaled(const Bitmap& bitmap, int frame, int x, int y);
    void BlitScaled(const Bitmap& bitmap, int frame, int x, int y, int w, int h);

    int width_, height_;
    std::vector<uint32_t> pixels_;
    TextRenderer* text_ = nullptr;
    bool drawing_ = true;
    std::vector<TextRecord> texts_, lastTexts_;
};

inline uint32_t BlendPixel(uint32_t src, uint32_t dst) {
    const uint32_t a = src >> 24;
    if (a == 255) return src;
    if (a == 0) return dst;
    const uint32_t ia = 255 - a;
    const uint32_t rb = ((src & 0xFF00FFu) * a + (dst & 0xFF00FFu) * ia + 0x800080u) >> 8 & 0xFF00FFu;
    const uint32_t g = ((src & 0x00FF00u) * a + (dst & 0x00FF00u) * ia + 0x008000u) >> 8 & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

}  // namespace kp
