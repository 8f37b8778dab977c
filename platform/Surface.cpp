#include "platform/Surface.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "platform/TextRenderer.h"

namespace kp {

Surface::Surface(int width, int height) { Resize(width, height); }

void Surface::Resize(int width, int height) {
    width_ = width;
    height_ = height;
    pixels_.assign(Count(), 0xFF000000u);
    data_ = pixels_.data();
    attached_ = false;
}

void Surface::Attach(uint32_t* pixels) {
    if (pixels == data_) return;
    std::memcpy(pixels, data_, sizeof(uint32_t) * Count());
    data_ = pixels;
    attached_ = true;
    // Its own memory waits unused meanwhile; a frame's worth is worth giving back.
    std::vector<uint32_t>().swap(pixels_);
}

void Surface::Detach() {
    if (!attached_) return;
    pixels_.assign(data_, data_ + Count());
    data_ = pixels_.data();
    attached_ = false;
}

void Surface::Fill(Rgb c) {
    if (!Drawing()) return;
    std::fill(data_, data_ + Count(), 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b);
}

void Surface::DrawFrame(const Bitmap& bitmap, int frame, int x, int y, int w, int h) {
    if (!Drawing()) return;
    if (frame < 0 || frame >= bitmap.FrameTotal() || w <= 0 || h <= 0) return;
    if (x >= width_ || y >= height_ || x + w <= 0 || y + h <= 0) return;
    if (w == bitmap.PatternWidth() && h == bitmap.PatternHeight())
        BlitUnscaled(bitmap, frame, x, y);
    else
        BlitScaled(bitmap, frame, x, y, w, h);
}

template <class F>
void Surface::ForVisibleRows(int y, int from, int to, F&& draw) const {
    // Frame rows [from, to) land on surface rows y + from ...; those under
    // the hidden band are skipped.
    if (hideTop_ >= hideBottom_) {
        draw(from, to);
        return;
    }
    draw(from, std::min(to, hideTop_ - y));
    draw(std::max(from, hideBottom_ - y), to);
}

void Surface::BlitUnscaled(const Bitmap& bitmap, int frame, int x, int y) {
    const FrameRuns& frameRuns = bitmap.Runs(frame);
    const uint32_t* source = bitmap.RunSource(frame);
    const int ph = bitmap.PatternHeight();
    const BlendFn blend = BlendKernel();
    // Where a run that reaches into the surface lands in a row, cut to the
    // surface's width, and where its first pixel shown is kept.
    struct Landing {
        int at, n;
        const uint32_t* pixels;
    };
    auto land = [&](const PixelRun& run) {
        const int a = x + run.start;
        const int clipA = std::max(a, 0), clipB = std::min(a + run.length, width_);
        return Landing{clipA, clipB - clipA, source + run.source + (clipA - a)};
    };
    auto blitRows = [&](int y0, int y1) {
        for (int fy = y0; fy < y1; ++fy) {
            uint32_t* dstRow = data_ + static_cast<size_t>(y + fy) * width_;
            // Runs lie left to right: those wholly left of the picture are
            // passed over, and the first past its right edge ends the row
            // (a tiled layer is drawn as two tiles, each half outside).
            const std::span<const PixelRun> runs = frameRuns.Row(fy);
            if (fy + kRowsAhead < y1) {
                // Memory is cold at every picture: since the last one, the
                // pictures drawn and the frame they land on have left the
                // caches. Asking now for the lines a row a few rows below
                // will read and write lets their fetching overlap the
                // drawing of the rows between. (Kept inline: a function
                // that only prefetches counts as doing nothing, and the
                // compiler drops the call.)
                const uint32_t* aheadRow = data_ + static_cast<size_t>(y + fy + kRowsAhead) * width_;
                for (const PixelRun& ahead : frameRuns.Row(fy + kRowsAhead)) {
                    if (x + ahead.start >= width_) break;
                    if (x + ahead.start + ahead.length <= 0) continue;
                    const Landing l = land(ahead);
                    for (int i = 0; i < l.n; i += 16) {
                        __builtin_prefetch(aheadRow + l.at + i, 1);
                        __builtin_prefetch(l.pixels + i);
                    }
                    __builtin_prefetch(aheadRow + l.at + l.n - 1, 1);
                    __builtin_prefetch(l.pixels + l.n - 1);
                }
            }
            auto run = runs.begin();
            while (run != runs.end() && x + run->start + run->length <= 0) ++run;
            for (; run != runs.end(); ++run) {
                if (x + run->start >= width_) break;
                const Landing l = land(*run);
                if (run->opaque)
                    std::memcpy(dstRow + l.at, l.pixels, sizeof(uint32_t) * l.n);
                else
                    blend(l.pixels, dstRow + l.at, l.n);
            }
        }
    };
    ForVisibleRows(y, std::max(0, -y), std::min(ph, height_ - y), blitRows);
}

void Surface::BlitScaled(const Bitmap& bitmap, int frame, int x, int y, int w, int h) {
    int ox, oy;
    bitmap.FrameOrigin(frame, ox, oy);
    const int pw = bitmap.PatternWidth(), ph = bitmap.PatternHeight();
    const int x0 = std::max(0, -x), x1 = std::min(w, width_ - x);
    auto blitRows = [&](int y0, int y1) {
        for (int dy = y0; dy < y1; ++dy) {
            const int sy = oy + static_cast<int>(static_cast<int64_t>(dy) * ph / h);
            uint32_t* dstRow = data_ + static_cast<size_t>(y + dy) * width_ + x;
            for (int dx = x0; dx < x1; ++dx) {
                const int sx = ox + static_cast<int>(static_cast<int64_t>(dx) * pw / w);
                dstRow[dx] = BlendPixel(bitmap.Pixel(sx, sy), dstRow[dx]);
            }
        }
    };
    ForVisibleRows(y, std::max(0, -y), std::min(h, height_ - y), blitRows);
}

void Surface::DrawText(const std::string& font, int size, Rgb color, int x, int y, const std::string& text) {
    texts_.push_back({text, x, y, size, color});
    if (!Drawing() || !text_ || text.empty()) return;
    const Bitmap& glyphs = text_->Render(font, size, color, text);
    if (glyphs.Width() > 0) DrawFrame(glyphs, 0, x, y, glyphs.Width(), glyphs.Height());
}

int Surface::TextWidth(const std::string& font, int size, const std::string& text) {
    return text_ ? text_->Width(font, size, text) : 0;
}

void Surface::EndFrame() {
    lastTexts_.swap(texts_);
    texts_.clear();
}

bool Surface::SavePng(const std::string& path, std::string& error) const {
    return SavePng(Pixels(), width_, height_, path, error);
}

bool Surface::SavePng(std::span<const uint32_t> pixels, int width, int height, const std::string& path,
                      std::string& error) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels.data()), width, height, 32,
                                                        width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        error = SDL_GetError();
        return false;
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) error = "cannot write " + path + ": " + IMG_GetError();
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace kp
