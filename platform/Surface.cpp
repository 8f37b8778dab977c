#include "platform/Surface.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/TextRenderer.h"

namespace kp {

Surface::Surface(int width, int height) { Resize(width, height); }

void Surface::Resize(int width, int height) {
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
}

void Surface::Fill(Rgb c) {
    if (!drawing_) return;
    std::fill(pixels_.begin(), pixels_.end(), 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b);
}

void Surface::DrawFrame(const Bitmap& bitmap, int frame, int x, int y, int w, int h) {
    if (!drawing_) return;
    if (frame < 0 || frame >= bitmap.FrameTotal() || w <= 0 || h <= 0) return;
    if (x >= width_ || y >= height_ || x + w <= 0 || y + h <= 0) return;
    if (w == bitmap.PatternWidth() && h == bitmap.PatternHeight())
        BlitUnscaled(bitmap, frame, x, y);
    else
        BlitScaled(bitmap, frame, x, y, w, h);
}

void Surface::BlitUnscaled(const Bitmap& bitmap, int frame, int x, int y) {
    int ox, oy;
    bitmap.FrameOrigin(frame, ox, oy);
    const auto& rows = bitmap.Runs(frame).rows;
    const int ph = bitmap.PatternHeight();
    const int y0 = std::max(0, -y), y1 = std::min(ph, height_ - y);
    const uint32_t* src = bitmap.Pixels().data();
    const int sw = bitmap.Width();
    for (int fy = y0; fy < y1; ++fy) {
        uint32_t* dstRow = &pixels_[static_cast<size_t>(y + fy) * width_];
        const uint32_t* srcRow = src + static_cast<size_t>(oy + fy) * sw + ox;
        for (const PixelRun& run : rows[fy]) {
            int a = x + run.start, b = a + run.length;
            const int clipA = std::max(a, 0), clipB = std::min(b, width_);
            if (clipA >= clipB) continue;
            const uint32_t* s = srcRow + (clipA - x);
            uint32_t* d = dstRow + clipA;
            const int n = clipB - clipA;
            if (run.opaque)
                std::memcpy(d, s, sizeof(uint32_t) * n);
            else
                BlendRun(s, d, n);
        }
    }
}

void Surface::BlendRun(const uint32_t* src, uint32_t* dst, int n) {
    // Every pixel of a translucent run has 0 < alpha < 255, so the blend needs
    // no branches. Four pixels at a time in 16-bit lanes: each channel's
    // s * a + d * (255 - a) + 128 stays below 65536, so the result is exactly
    // the one-pixel formula's.
    int i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto blendHalf = [&](__m128i s, __m128i d) {
        const __m128i a = _mm_shufflelo_epi16(_mm_shufflehi_epi16(s, 0xFF), 0xFF);
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(c255, a)));
        return _mm_srli_epi16(_mm_add_epi16(sum, c128), 8);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo = blendHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blendHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
#endif
    for (; i < n; ++i) dst[i] = BlendPixel(src[i], dst[i]);
}

void Surface::BlitScaled(const Bitmap& bitmap, int frame, int x, int y, int w, int h) {
    int ox, oy;
    bitmap.FrameOrigin(frame, ox, oy);
    const int pw = bitmap.PatternWidth(), ph = bitmap.PatternHeight();
    const int x0 = std::max(0, -x), x1 = std::min(w, width_ - x);
    const int y0 = std::max(0, -y), y1 = std::min(h, height_ - y);
    for (int dy = y0; dy < y1; ++dy) {
        const int sy = oy + static_cast<int>(static_cast<int64_t>(dy) * ph / h);
        uint32_t* dstRow = &pixels_[static_cast<size_t>(y + dy) * width_ + x];
        for (int dx = x0; dx < x1; ++dx) {
            const int sx = ox + static_cast<int>(static_cast<int64_t>(dx) * pw / w);
            dstRow[dx] = BlendPixel(bitmap.Pixel(sx, sy), dstRow[dx]);
        }
    }
}

void Surface::DrawText(const std::string& font, int size, Rgb color, int x, int y, const std::string& text) {
    texts_.push_back({text, x, y, size, color});
    if (!drawing_ || !text_ || text.empty()) return;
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
    return SavePng(pixels_, width_, height_, path, error);
}

bool Surface::SavePng(const std::vector<uint32_t>& pixels, int width, int height, const std::string& path,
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
