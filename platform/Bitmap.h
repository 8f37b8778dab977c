#pragma once
// A picture in memory: 32-bit pixels 0xAARRGGBB (straight alpha), cut into
// frames of a pattern size. Each frame keeps its rows as runs so that drawing
// skips transparent pixels and copies opaque ones in bulk.
#include <cstdint>
#include <string>
#include <vector>

namespace kp {

struct PixelRun {
    uint16_t start;   // first column inside the frame
    uint16_t length;  // pixels in the run
    bool opaque;      // every pixel of the run has alpha 255
};

struct FrameRuns {
    // rows[y] lists the visible runs of row y, left to right.
    std::vector<std::vector<PixelRun>> rows;
};

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, std::vector<uint32_t> pixels, int patternWidth = 0, int patternHeight = 0);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int PatternWidth() const { return patternWidth_ ? patternWidth_ : width_; }
    int PatternHeight() const { return patternHeight_ ? patternHeight_ : height_; }
    int FrameTotal() const;
    const std::vector<uint32_t>& Pixels() const { return pixels_; }
    uint32_t Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // Top-left corner of frame `frame` inside the picture.
    void FrameOrigin(int frame, int& x, int& y) const;
    const FrameRuns& Runs(int frame) const { return runs_[frame]; }
    // True when the frame has a pixel with alpha > 0 at (x, y) of the frame.
    bool OpaqueAt(int frame, int x, int y) const;

private:
    void BuildRuns();

    int width_ = 0, height_ = 0, patternWidth_ = 0, patternHeight_ = 0;
    std::vector<uint32_t> pixels_;
    std::vector<FrameRuns> runs_;
};

}  // namespace kp
