// Blending translucent runs over the picture, exactly as BlendPixel does one
// pixel. Most runs the game draws are short (the edges of light shafts,
// antialiased outlines), so what a run costs beyond its pixels matters as
// much as the per-pixel arithmetic.
#include <cstdint>

#include "platform/Surface.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kp {

namespace {

void BlendScalar(const uint32_t* src, uint32_t* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = BlendPixel(src[i], dst[i]);
}

#ifdef __SSE2__
// Four pixels in 16-bit lanes: each channel's s * a + d * (255 - a) + 128
// stays below 65536, so the result is exactly the one-pixel formula's.
inline __m128i Blend4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
    auto half = [&](__m128i s16, __m128i d16) {
        const __m128i a = _mm_shufflelo_epi16(_mm_shufflehi_epi16(s16, 0xFF), 0xFF);
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(c255, a)));
        return _mm_srli_epi16(_mm_add_epi16(sum, c128), 8);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

inline __m128i Load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// A pixel's blend depends on nothing but its own source and destination, so
// a run's last step may overlap the one before it: blended from the
// destination as it was before the loop wrote any of it, it stores the
// same values twice where the two meet. No run needs a narrower tail.
inline __m128i Load2(const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store2(uint32_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// Runs of one to three pixels are the commonest of all (the rims of shapes).
void BlendFew(const uint32_t* src, uint32_t* dst, int n) {
    if (n < 2) return BlendScalar(src, dst, n);
    const __m128i first = Blend4(Load2(src), Load2(dst));
    if (n == 3) Store2(dst + 1, Blend4(Load2(src + 1), Load2(dst + 1)));
    Store2(dst, first);
}

void BlendSse2(const uint32_t* src, uint32_t* dst, int n) {
    if (n < 4) return BlendFew(src, dst, n);
    const __m128i last = Blend4(Load4(src + n - 4), Load4(dst + n - 4));
    for (int i = 0; i + 4 < n; i += 4) Store4(dst + i, Blend4(Load4(src + i), Load4(dst + i)));
    Store4(dst + n - 4, last);
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KP_BLEND_AVX2 1
// Eight pixels a step where the processor has AVX2: the same lane
// arithmetic, each 128-bit half on its own, and the same overlapping last step.
__attribute__((target("avx2"))) void BlendAvx2(const uint32_t* src, uint32_t* dst, int n) {
    const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi16(255), c128 = _mm256_set1_epi16(128);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    auto half = [&](__m256i s, __m256i d) __attribute__((target("avx2"))) {
        const __m256i a = _mm256_shufflelo_epi16(_mm256_shufflehi_epi16(s, 0xFF), 0xFF);
        const __m256i sum =
            _mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, _mm256_sub_epi16(c255, a)));
        return _mm256_srli_epi16(_mm256_add_epi16(sum, c128), 8);
    };
    auto blend8 = [&](const uint32_t* s8, const uint32_t* d8) __attribute__((target("avx2"))) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s8));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d8));
        const __m256i lo = half(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
        const __m256i hi = half(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
        return _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque);
    };
    if (n < 8) {
        if (n < 4) return BlendFew(src, dst, n);
        const __m128i first = Blend4(Load4(src), Load4(dst));
        Store4(dst + n - 4, Blend4(Load4(src + n - 4), Load4(dst + n - 4)));
        Store4(dst, first);
        return;
    }
    const __m256i last = blend8(src + n - 8, dst + n - 8);
    auto store8 = [](uint32_t* d8, __m256i v) __attribute__((target("avx2"))) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d8), v);
    };
    for (int i = 0; i + 8 < n; i += 8) store8(dst + i, blend8(src + i, dst + i));
    store8(dst + n - 8, last);
}
#endif

Surface::BlendFn ChooseBlend() {
#ifdef KP_BLEND_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return BlendAvx2;
#endif
#ifdef __SSE2__
    return BlendSse2;
#else
    return BlendScalar;
#endif
}

}  // namespace

Surface::BlendFn Surface::BlendKernel() {
    // Chosen once, not asked about on every run.
    static const BlendFn blend = ChooseBlend();
    return blend;
}

void Surface::BlendRun(const uint32_t* src, uint32_t* dst, int n) { BlendKernel()(src, dst, n); }

}  // namespace kp
