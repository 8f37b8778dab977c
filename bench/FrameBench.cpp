// The cost of one game-like frame on the software surface, beside the floor
// of copying one 800x600 frame.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/SpriteEngine.h"
#include "platform/Surface.h"
#include "platform/FontconfigFonts.h"
#include "platform/TextRenderer.h"

namespace kp {
namespace {

// A far sea: opaque everywhere.
Bitmap FarSea() {
    std::vector<uint32_t> px(800 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) px[y * 800 + x] = 0xFF000000u | (static_cast<uint32_t>(y / 3) << 8) | 0x80u;
    return Bitmap(800, 600, std::move(px));
}

// A near layer: transparent but for weed along the bottom and a few soft specks.
Bitmap NearLayer() {
    std::vector<uint32_t> px(800 * 600, 0);
    for (int y = 572; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if ((x / 40) % 3 == 0) px[y * 800 + x] = 0xFF0E3550u;
    // Indices step by 7919 modulo 800*560, so the 400 specks scatter over the top 560 rows and
    // never touch the weed.
    for (int i = 0; i < 400; ++i) px[(i * 7919) % (800 * 560)] = 0x4CFFFFFFu;
    return Bitmap(800, 600, std::move(px));
}

// A fish-like strip of 4 frames: a body with a soft edge and empty corners.
Bitmap Creature() {
    const int w = 64, h = 40, frames = 4;
    std::vector<uint32_t> px(static_cast<size_t>(w) * frames * h, 0);
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // r is the squared distance from the frame centre, scaled so the ellipse edge sits
                // at r = 1. Inside 0.85 is solid body, 0.85 to 1 is the rim colour, and the
                // corners outside stay zero.
                const double dx = (x - 32.0) / 32, dy = (y - 20.0) / 20, r = dx * dx + dy * dy;
                // Frames lie side by side in one row, so a pixel's index is y * (w * frames) + f *
                // w + x.
                if (r < 0.85) px[y * w * frames + f * w + x] = 0xFFFF9A3Cu;
                else if (r < 1.0) px[y * w * frames + f * w + x] = 0x80102030u;
            }
    // The strip is 256x40; the last two arguments give the 64x40 size of each frame.
    return Bitmap(w * frames, h, std::move(px), w, h);
}

class Mover : public TImageSprite {
public:
    explicit Mover(SpriteEngine& e, int i) : TImageSprite(e) {
        UseImage("creature");
        Animate(true, 0.2);
        // Starting places spread across the screen by index; for example, mover 1 starts at x 97,
        // y 123.
        X = (i * 97) % 800;
        Y = 70 + (i * 53) % 450;
        SetZ(2);
    }
    void Advance(int elapsed) override {
        TImageSprite::Advance(elapsed);
        X -= 2.5;
        // Wraps back to the right once fully past the left edge, so all 60 movers stay in play for
        // the whole run.
        if (X < -64) X += 900;
    }
    std::string ClassName() const override { return "Mover"; }
};

class Drift : public TBackgroundSprite {
public:
    Drift(SpriteEngine& e, const char* image, double speed, int z) : TBackgroundSprite(e), speed_(speed) {
        Image = FindImage(image);
        Tiled = true;
        SetZ(z);
    }
    void Advance(int) override { X -= speed_; }
    std::string ClassName() const override { return "Drift"; }

private:
    double speed_;
};

void BM_GameLikeFrame(benchmark::State& state) {
    ImageList images;
    images.Add("far", FarSea());
    images.Add("near", NearLayer());
    images.Add("creature", Creature());
    SpriteEngine engine(images);
    new Drift(engine, "far", 2, 0);
    new Drift(engine, "near", 3, 50);
    for (int i = 0; i < 60; ++i) new Mover(engine, i);
    TextRenderer text(FontconfigFont);
    Surface surface(800, 600);
    surface.SetTextRenderer(&text);
    int frame = 0;
    // Each iteration is one frame: move, draw, remove dead sprites, draw ten numbers (the first
    // changes every frame) and end the frame.
    for (auto _ : state) {
        engine.MoveAll(1);
        engine.DrawAll(surface);
        engine.RemoveDead();
        for (int t = 0; t < 10; ++t)
            surface.DrawText("Arial", 16, {0, 128, 128}, 20 + t * 70, 19, std::to_string(t == 0 ? frame : t * 10));
        surface.EndFrame();
        ++frame;
        // Stops the compiler from dropping the drawing as unused.
        benchmark::DoNotOptimize(surface.Pixels().data());
    }
}
BENCHMARK(BM_GameLikeFrame)->Unit(benchmark::kMillisecond);

void BM_CopyOneFrame(benchmark::State& state) {
    std::vector<uint32_t> a(800 * 600, 0xFF123456u), b(800 * 600);
    for (auto _ : state) {
        // The floor: one plain copy of a frame's 800*600*4 bytes, with ClobberMemory so the copy
        // is not optimised away.
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyOneFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kp
