/*
 * Holds a picture of 32-bit pixels cut into a grid of equal frames and, for each frame,
 * precomputes the visible spans of every row so drawing can skip invisible pixels. The constructor
 * checks the sizes, then BuildRuns splits each row into runs that are either fully opaque or
 * partly transparent. Alpha is the top byte of a pixel, and zero is invisible.
 */
#include "platform/Bitmap.h"

#include <stdexcept>

namespace kp {

Bitmap::Bitmap(int width, int height, std::vector<uint32_t> pixels, int patternWidth, int patternHeight)
    : width_(width), height_(height), patternWidth_(patternWidth), patternHeight_(patternHeight),
      pixels_(std::move(pixels)) {
    // Pixels are row-major, so a 64 by 32 picture needs exactly 2048 entries.
    if (width_ < 0 || height_ < 0 || pixels_.size() != static_cast<size_t>(width_) * height_)
        throw std::invalid_argument("bitmap size does not match its pixels");
    if (patternWidth_ < 0 || patternHeight_ < 0 || PatternWidth() > width_ || PatternHeight() > height_)
        throw std::invalid_argument("bitmap pattern larger than the picture");
    BuildRuns();
}

int Bitmap::FrameTotal() const {
    if (width_ == 0 || height_ == 0) return 0;
    // Partial cells at the right or bottom edge are dropped: 100 wide with 30-wide patterns gives
    // 3 columns.
    return (width_ / PatternWidth()) * (height_ / PatternHeight());
}

void Bitmap::FrameOrigin(int frame, int& x, int& y) const {
    const int columns = width_ / PatternWidth();
    // Frames run left to right, then down; with 3 columns, frame 4 starts at column 1 of row 1.
    x = (frame % columns) * PatternWidth();
    y = (frame / columns) * PatternHeight();
}

bool Bitmap::OpaqueAt(int frame, int x, int y) const {
    // Any point outside the frame list or the pattern counts as transparent instead of failing.
    if (frame < 0 || frame >= FrameTotal() || x < 0 || y < 0 || x >= PatternWidth() || y >= PatternHeight())
        return false;
    int ox, oy;
    FrameOrigin(frame, ox, oy);
    return (Pixel(ox + x, oy + y) >> 24) != 0;
}

void Bitmap::BuildRuns() {
    const int frames = FrameTotal();
    const int pw = PatternWidth(), ph = PatternHeight();
    runs_.assign(frames, {});
    for (int f = 0; f < frames; ++f) {
        int ox, oy;
        FrameOrigin(f, ox, oy);
        FrameRuns& runs = runs_[f];
        size_t visible = 0;
        runs.rowStart.reserve(static_cast<size_t>(ph) + 1);
        for (int y = 0; y < ph; ++y) {
            // rowStart[y] is the index of row y's first run; the extra entry after the loop closes
            // the last row, so row y owns rowStart[y] up to rowStart[y+1].
            runs.rowStart.push_back(static_cast<uint32_t>(runs.runs.size()));
            const uint32_t* row = &pixels_[static_cast<size_t>(oy + y) * width_ + ox];
            int x = 0;
            while (x < pw) {
                const uint32_t a = row[x] >> 24;
                if (a == 0) { ++x; continue; }
                const bool opaque = a == 255;
                int end = x + 1;
                while (end < pw && (row[end] >> 24) != 0 && ((row[end] >> 24) == 255) == opaque) ++end;
                const auto source = static_cast<uint32_t>(static_cast<size_t>(oy + y) * width_ + ox + x);
                runs.runs.push_back({source, static_cast<uint16_t>(x), static_cast<uint16_t>(end - x), opaque});
                visible += static_cast<size_t>(end - x);
                x = end;
            }
        }
        runs.rowStart.push_back(static_cast<uint32_t>(runs.runs.size()));
        runs.runs.shrink_to_fit();
        // Packed only where the copy is small beside the picture it saves
        // reading: a quarter of the frame's pixels or fewer.
        if (visible * 4 <= static_cast<size_t>(pw) * ph) {
            runs.packed.reserve(visible);
            for (PixelRun& run : runs.runs) {
                const uint32_t* first = &pixels_[run.source];
                // After packing, source points into the packed copy instead of the whole picture.
                run.source = static_cast<uint32_t>(runs.packed.size());
                runs.packed.insert(runs.packed.end(), first, first + run.length);
            }
        }
    }
}

}  // namespace kp
