#pragma once
// A picture in memory: 32-bit pixels 0xAARRGGBB (straight alpha), cut into
// frames of a pattern size. Each frame keeps its rows as runs so that drawing
// skips transparent pixels and copies opaque ones in bulk.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kp {

struct PixelRun {
    uint32_t source;  // where its first pixel is kept: see Bitmap::RunSource
    uint16_t start;   // first column inside the frame
    uint16_t length;  // pixels in the run
    bool opaque;      // every pixel of the run has alpha 255
};

struct FrameRuns {
    // Every row's visible runs, left to right, row after row in one block:
    // drawing walks them in order, and a picture drawn once a frame finds
    // them in as few cache lines as possible. Row y's runs start at
    // rowStart[y] and end where row y + 1's start.
    std::vector<PixelRun> runs;
    std::vector<uint32_t> rowStart;
    // A frame that is mostly transparent (a layer of light shafts over the
    // whole sea) keeps its visible pixels once more, run after run: read
    // in place they would be thousands of short reads scattered over the
    // picture, each waiting on memory, where one stream is read ahead.
    // Empty for denser frames, whose runs read the picture itself.
    std::vector<uint32_t> packed;

    int Rows() const { return rowStart.empty() ? 0 : static_cast<int>(rowStart.size()) - 1; }
    std::span<const PixelRun> Row(int y) const {
        return {runs.data() + rowStart[static_cast<size_t>(y)], runs.data() + rowStart[static_cast<size_t>(y) + 1]};
    }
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
    // Where the runs of `frame` find their pixels: a run's first pixel is
    // RunSource(frame)[run.source].
    const uint32_t* RunSource(int frame) const {
        const FrameRuns& r = runs_[frame];
        return r.packed.empty() ? pixels_.data() : r.packed.data();
    }
    // True when the frame has a pixel with alpha > 0 at (x, y) of the frame.
    bool OpaqueAt(int frame, int x, int y) const;

private:
    void BuildRuns();

    int width_ = 0, height_ = 0, patternWidth_ = 0, patternHeight_ = 0;
    std::vector<uint32_t> pixels_;
    std::vector<FrameRuns> runs_;
};

}  // namespace kp
