#include "platform/Surface.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
    int ox, oy;
    bitmap.FrameOrigin(frame, ox, oy);
    const auto& rows = bitmap.Runs(frame).rows;
    const int ph = bitmap.PatternHeight();
    const uint32_t* src = bitmap.Pixels().data();
    const int sw = bitmap.Width();
    auto blitRows = [&](int y0, int y1) {
        for (int fy = y0; fy < y1; ++fy) {
            uint32_t* dstRow = data_ + static_cast<size_t>(y + fy) * width_;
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
    };
    ForVisibleRows(y, std::max(0, -y), std::min(ph, height_ - y), blitRows);
}

namespace {

#ifdef __SSE2__
// Four pixels at a time in 16-bit lanes: each channel's s * a + d * (255 - a)
// + 128 stays below 65536, so the result is exactly the one-pixel formula's.
int BlendSse2(const uint32_t* src, uint32_t* dst, int n) {
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto blendHalf = [&](__m128i s, __m128i d) {
        const __m128i a = _mm_shufflelo_epi16(_mm_shufflehi_epi16(s, 0xFF), 0xFF);
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(c255, a)));
        return _mm_srli_epi16(_mm_add_epi16(sum, c128), 8);
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo = blendHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blendHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
    return i;
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KP_BLEND_AVX2 1
// Eight pixels a step where the processor has AVX2; the same lane
// arithmetic as above, each 128-bit half on its own.
__attribute__((target("avx2"))) int BlendAvx2(const uint32_t* src, uint32_t* dst, int n) {
    const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi16(255), c128 = _mm256_set1_epi16(128);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    auto half = [&](__m256i s, __m256i d) __attribute__((target("avx2"))) {
        const __m256i a = _mm256_shufflelo_epi16(_mm256_shufflehi_epi16(s, 0xFF), 0xFF);
        const __m256i sum =
            _mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, _mm256_sub_epi16(c255, a)));
        return _mm256_srli_epi16(_mm256_add_epi16(sum, c128), 8);
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i lo = half(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
        const __m256i hi = half(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
    }
    return i;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

void Surface::BlendRun(const uint32_t* src, uint32_t* dst, int n) {
    // Every pixel of a translucent run has 0 < alpha < 255, so the blend needs
    // no branches.
    int i = 0;
#ifdef KP_BLEND_AVX2
    if (n >= 8 && HasAvx2()) i = BlendAvx2(src, dst, n);
#endif
#ifdef __SSE2__
    i += BlendSse2(src + i, dst + i, n - i);
#endif
    for (; i < n; ++i) dst[i] = BlendPixel(src[i], dst[i]);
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
