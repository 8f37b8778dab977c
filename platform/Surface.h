#pragma once
// The software back buffer every frame is drawn into, the same pixels
// headless and on screen.
#include <cstdint>
#include <span>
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
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    std::span<const uint32_t> Pixels() const { return {data_, Count()}; }
    uint32_t Pixel(int x, int y) const { return data_[static_cast<size_t>(y) * width_ + x]; }

    // Drawing straight into memory someone else owns (a window's
    // framebuffer: Width() x Height() pixels, rows without gaps), which
    // spares copying every picture there. Attaching copies the current
    // picture in; detaching copies it back, so the memory must still be
    // there. A resize detaches without copying.
    void Attach(uint32_t* pixels);
    void Detach();
    bool Attached() const { return attached_; }

    // Switched off, drawing costs next to nothing and leaves the pixels as
    // they are, for ticks whose picture nobody will see (re-running a game,
    // frames between two refreshes of the display). Texts are still noted.
    void SetDrawingEnabled(bool on) { drawing_ = on; }
    bool DrawingEnabled() const { return drawing_; }
    // The platform's own switch of the same kind, set per tick by its frame
    // pacing (platform/FramePacer.h), so that it never undoes the switch
    // above nor the switch above it. Drawing happens only with both on.
    void SetPictureShown(bool shown) { shown_ = shown; }
    bool PictureShown() const { return shown_; }
    bool Drawing() const { return drawing_ && shown_; }

    // Rows [top, bottom) that DrawFrame leaves alone, because something
    // opaque drawn later covers them whole (0, 0: none).
    void SetHiddenRows(int top, int bottom) { hideTop_ = top; hideBottom_ = bottom; }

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
    // The same, as the kernel this processor runs best, for callers blending
    // many runs in a row.
    using BlendFn = void (*)(const uint32_t* src, uint32_t* dst, int n);
    static BlendFn BlendKernel();

    bool SavePng(const std::string& path, std::string& error) const;
    static bool SavePng(std::span<const uint32_t> pixels, int width, int height, const std::string& path,
                        std::string& error);

private:
    size_t Count() const { return static_cast<size_t>(width_) * height_; }
    void BlitUnscaled(const Bitmap& bitmap, int frame, int x, int y);
    // How many rows ahead BlitUnscaled asks for the memory it will need.
    static constexpr int kRowsAhead = 4;
    void BlitScaled(const Bitmap& bitmap, int frame, int x, int y, int w, int h);
    template <class F>
    void ForVisibleRows(int y, int from, int to, F&& draw) const;

    int width_, height_;
    std::vector<uint32_t> pixels_;  // own memory, given back while attached
    uint32_t* data_ = nullptr;      // where drawing goes
    bool attached_ = false;
    TextRenderer* text_ = nullptr;
    bool drawing_ = true, shown_ = true;
    int hideTop_ = 0, hideBottom_ = 0;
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
