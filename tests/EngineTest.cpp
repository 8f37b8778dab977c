// The sprite engine's rules that the game's behaviour stands on.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ImageLibrary.h"
#include "engine/SpriteEngine.h"
#include "platform/Surface.h"

namespace kp {
namespace {

// Builds a sheet of `frames` frames of w by h set side by side, every pixel one colour. The last
// two arguments give the size of one frame, so Solid(4, 2, c, 2) is an 8 by 2 picture holding two
// 4 by 2 frames.
Bitmap Solid(int w, int h, uint32_t colour, int frames = 1) {
    return Bitmap(w * frames, h, std::vector<uint32_t>(static_cast<size_t>(w) * frames * h, colour), w, h);
}

// A 10 by 10 test sprite that writes its moves and hits into a shared log under its tag and runs
// optional hooks. OnHit casts the other sprite to Probe to read its tag.
class Probe : public TImageSprite {
public:
    Probe(SpriteEngine& e, std::string tag, std::vector<std::string>* log = nullptr) : TImageSprite(e), tag(std::move(tag)), log(log) {
        Width = 10;
        Height = 10;
    }
    // The base advance runs first, so the animation has stepped before the log entry is written
    // and before the hook sees the sprite.
    void Advance(int elapsed) override {
        TImageSprite::Advance(elapsed);
        if (log) log->push_back("move " + tag);
        if (onAdvance) onAdvance(*this);
    }
    void OnHit(Sprite& other) override {
        if (log) log->push_back(tag + " hits " + static_cast<Probe&>(other).tag);
        if (onHit) onHit(*this, other);
    }
    std::string ClassName() const override { return "Probe"; }
    std::string tag;
    std::vector<std::string>* log;
    std::function<void(Probe&)> onAdvance;
    std::function<void(Probe&, Sprite&)> onHit;
};

// `images` is declared before `engine` because members are built in declaration order, and the
// engine is built from the list.
class EngineTest : public ::testing::Test {
protected:
    ImageList images;
    SpriteEngine engine{images};
    std::vector<std::string> log;
    // The probe joins the engine through its constructor, as Count, DrawOrder and ClearAll in the
    // tests show; the returned pointer is only used to set and check it.
    Probe* Make(const std::string& tag, double x, double y) {
        auto* p = new Probe(engine, tag, &log);
        p->X = x;
        p->Y = y;
        return p;
    }
};

// Probe a covers x 0 to 10. A hit needs b's truncated x strictly between -10 and 10 (and the same
// for y). So 9.99 becomes 9 and overlaps by one column, and -9.5 becomes -9 and overlaps column 0.
TEST_F(EngineTest, RectanglesThatOnlyTouchDoNotHit) {
    struct Case { double bx, by; bool hit; } cases[] = {
        {10, 0, false},   // shares the right edge
        {0, 10, false},   // shares the bottom edge
        {9, 9, true},     // one pixel of overlap
        {9.99, 0, true},  // positions are truncated, so 9.99 is 9
        {-10, 0, false},
        {-9.5, 0, true},  // truncated toward zero: -9
    };
    // Each case starts from an empty engine and log, so only a and b can hit.
    for (const Case& c : cases) {
        engine.ClearAll();
        log.clear();
        Probe* a = Make("a", 0, 0);
        Make("b", c.bx, c.by);
        EXPECT_EQ(a->CheckHits(), c.hit ? 1 : 0) << c.bx << "," << c.by;
    }
}

// The bullet kills itself on its first hit, yet the visit still goes on to fish2. fish1 is already
// dead and is hit all the same. Once the bullet is dead, its own test returns 0.
TEST_F(EngineTest, HitVisitGoesOnAfterKillAndDeadSpritesCanBeHit) {
    Probe* bullet = Make("bullet", 0, 0);
    Probe* fish1 = Make("fish1", 5, 0);
    Make("fish2", 0, 5);
    fish1->Kill();  // dead but not yet removed: still hit
    bullet->onHit = [](Probe& self, Sprite&) { self.Kill(); };
    EXPECT_EQ(bullet->CheckHits(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"bullet hits fish1", "bullet hits fish2"}));
    // A dead sprite does not run its own test.
    EXPECT_EQ(bullet->CheckHits(), 0);
}

// a (0 to 10) overlaps both b and c (2 to 12). a's hook clears c's Collides after hitting b, which
// comes before c is visited, so the first test counts only b. With a's own Collides cleared, a's
// test finds nothing.
TEST_F(EngineTest, CollidesIsReadWhenTheSpriteIsVisited) {
    Probe* a = Make("a", 0, 0);
    Make("b", 1, 1);
    Probe* c = Make("c", 2, 2);
    a->onHit = [c](Probe&, Sprite&) { c->Collides = false; };
    EXPECT_EQ(a->CheckHits(), 1);
    a->Collides = false;
    EXPECT_EQ(a->CheckHits(), 0);
}

TEST_F(EngineTest, MoveAllTakesTheCountWhenThePassStarts) {
    Probe* first = Make("first", 0, 0);
    first->onAdvance = [this](Probe& self) {
        if (self.tag == "first") Make("child", 50, 50);
    };
    Probe* second = Make("second", 0, 0);
    // This hook replaces the one set above before MoveAll runs. During first's move it adds a
    // child and kills second. The pass still moves exactly the two sprites counted when it
    // started: the child is not moved, and second is moved although it is dead.
    first->onAdvance = [this, second](Probe&) {
        Make("child", 50, 50);
        second->Kill();  // killed during the pass, still moved in it
    };
    engine.MoveAll(1);
    EXPECT_EQ(log, (std::vector<std::string>{"move first", "move second"}));
    // 3 is first, the dead second and the child; RemoveDead drops second.
    EXPECT_EQ(engine.Count(), 3);
    engine.RemoveDead();
    EXPECT_EQ(engine.Count(), 2);
}

// a enters layer 2 before b, so b is placed beneath a. c on layer 1 is lowest, and DrawOrder lists
// from the bottom up.
TEST_F(EngineTest, ANewSpriteGoesBeneathThoseAlreadyOnItsLayer) {
    Probe* a = Make("a", 0, 0);
    Probe* b = Make("b", 0, 0);
    Probe* c = Make("c", 0, 0);
    a->SetZ(2);
    b->SetZ(2);
    c->SetZ(1);
    const auto& order = engine.DrawOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], c);
    EXPECT_EQ(order[1], b);  // entered layer 2 after a: beneath it
    EXPECT_EQ(order[2], a);
}

// 0.2 a tick for 5 ticks gives 1.0. Over 21 ticks, 4.2 wraps modulo 4 to 0.2. With no frames the
// position stays 0. Unlooped, 0.125 times 200 would be 25, but it holds at 7 (count minus one) and
// the speed drops to 0. A negative speed holds at 0 and is zeroed too.
TEST_F(EngineTest, AnimationStepLoopsOrStopsOnTheLastFrame) {
    struct Case { bool looped; int count; double speed; int ticks; double pos; double speedAfter; } cases[] = {
        {true, 4, 0.2, 5, 1.0, 0.2},     // 0.2 a tick shows each frame for 5 ticks
        {true, 4, 0.2, 21, 0.2, 0.2},    // wraps round
        {true, 0, 0.5, 3, 0.0, 0.5},     // nothing to loop over
        {false, 8, 0.125, 200, 7.0, 0},  // stops on its last frame
        {false, 8, -1, 1, 0.0, 0},       // never below the first
    };
    for (const Case& c : cases) {
        Probe p(engine, "p");
        p.FrameLooped = c.looped;
        p.FrameCount = c.count;
        p.FrameSpeed = c.speed;
        // The qualified call runs only the image sprite's own advance, bypassing Probe's logging
        // and hook.
        for (int i = 0; i < c.ticks; ++i) p.TImageSprite::Advance(1);
        EXPECT_NEAR(p.FramePos, c.pos, 1e-9);
        EXPECT_DOUBLE_EQ(p.FrameSpeed, c.speedAfter);
    }
}

// bar holds two green 4 by 2 frames. Frame 2 of 2 lies beyond the sheet and leaves (1, 1) black.
// Frame 1 at x 1, stretched to width 8, covers columns 1 to 8 of rows 1 and 2, so (8, 2) is green
// and (9, 2) is not.
TEST_F(EngineTest, FramesOutsideThePictureDrawNothingAndStretchingScales) {
    images.Add("bar", Solid(4, 2, 0xFF00FF00u, 2));
    Surface surface(20, 10);
    // Filling with {0, 0, 0} gives opaque black, 0xFF000000, which the checks compare against.
    surface.Fill({0, 0, 0});
    Probe p(engine, "p");
    p.Image = images.Find("BAR");  // names ignore case
    p.FrameCount = 2;
    p.FramePos = 2;  // frame 2 of 2: outside the picture
    p.X = 1;
    p.Y = 1;
    p.Width = 8;
    p.Height = 2;
    p.Draw(surface);
    EXPECT_EQ(surface.Pixel(1, 1), 0xFF000000u);
    p.FramePos = 1;
    p.Draw(surface);  // stretched to twice its width
    EXPECT_EQ(surface.Pixel(8, 2), 0xFF00FF00u);
    EXPECT_EQ(surface.Pixel(9, 2), 0xFF000000u);
}

// A 6 by 4 tile with a red corner is drawn from x 0, -7.5 and 13, always at y -1. Corners then
// fall on rows -1, 3, 7 and so on, hence row 3. The corner column is the truncated x modulo 6 made
// non-negative: 0 gives 0, -7 gives 5, 13 gives 1.
TEST_F(EngineTest, TiledBackgroundCoversTheSurfaceWhereverItStands) {
    std::vector<uint32_t> px(6 * 4, 0xFF0000FFu);
    px[0] = 0xFFFF0000u;  // marks each tile's corner
    images.Add("tile", Bitmap(6, 4, px));
    Surface surface(20, 10);
    for (double x : {0.0, -7.5, 13.0}) {
        surface.Fill({0, 0, 0});
        // ClearAll at the end of each pass removes this background, so only one is drawn at a
        // time.
        auto* bg = new TBackgroundSprite(engine);
        bg->Image = images.Find("tile");
        bg->Tiled = true;
        bg->X = x;
        bg->Y = -1;
        engine.DrawAll(surface);
        int black = 0;
        for (uint32_t p : surface.Pixels()) black += p == 0xFF000000u;
        EXPECT_EQ(black, 0) << x;
        const int corner = ((static_cast<int>(x) % 6) + 6) % 6;
        EXPECT_EQ(surface.Pixel(corner, 3), 0xFFFF0000u) << x;
        engine.ClearAll();
    }
}

// A one-picture library must read back with its name and pixels. Each damaged copy must throw an
// ImageLibraryError whose message names the file and contains the phrase listed for that case.
TEST(ImageLibraryTest, RoundTripAndEveryKindOfDamageIsReportedByName) {
    LibraryPicture pic{"Start Game_n", 4, 2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    const std::vector<uint8_t> good = WriteImageLibrary({pic});
    auto back = ReadImageLibrary(good.data(), good.size(), "Menu.dxg");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, "Start Game_n");
    EXPECT_EQ(back[0].pixels, pic.pixels);

    struct Damage { const char* what; std::function<void(std::vector<uint8_t>&)> apply; const char* says; } cases[] = {
        {"truncated", [](auto& b) { b.resize(b.size() - 3); }, "ends in the middle"},
        {"wrong signature", [](auto& b) { b[0] = 'X'; }, "signature"},
        {"flipped pixel", [](auto& b) { b.back() ^= 1; }, "checksum"},
        {"absurd count", [](auto& b) { b[8] = 0xFF; b[9] = 0xFF; }, "claims"},
        {"stray tail", [](auto& b) { b.push_back(0); }, "stray"},
        {"empty", [](auto& b) { b.clear(); }, "ends in the middle"},
    };
    for (const Damage& d : cases) {
        std::vector<uint8_t> bytes = good;
        d.apply(bytes);
        try {
            ReadImageLibrary(bytes.data(), bytes.size(), "Menu.dxg");
            // ADD_FAILURE records the failure without leaving the test, as FAIL would, so the
            // remaining damage cases still run.
            ADD_FAILURE() << d.what << " was accepted";
        } catch (const ImageLibraryError& e) {
            EXPECT_NE(std::string(e.what()).find("Menu.dxg"), std::string::npos) << d.what;
            EXPECT_NE(std::string(e.what()).find(d.says), std::string::npos) << d.what << ": " << e.what();
        }
    }
    // A file that cannot be opened also throws the library error.
    EXPECT_THROW(ReadImageLibraryFile("/nonexistent/Data/GraphicsMain.dxg"), ImageLibraryError);
}

// Lookups ignore case. A missing picture throws ImageError, and its message quotes the name in
// double quotes.
TEST(ImageListTest, MissingPictureNamesThePictureAndTheLibrary) {
    ImageList list;
    list.Add("mina", Solid(2, 2, 0xFFFFFFFFu));
    EXPECT_TRUE(list.Contains("MINA"));
    try {
        list.Find("boss");
        FAIL();
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("\"boss\""), std::string::npos);
    }
}

}  // namespace
}  // namespace kp

namespace kp {
namespace {

// A fixed-seed linear congruential generator gives the same data on every run. Alphas of 1 to 254
// avoid the fully opaque and fully clear cases, so every pixel truly blends. Lengths 0 to 41 cover
// empty runs and the tails after whole steps.
TEST(SurfaceTest, TranslucentRunsBlendExactlyAsSinglePixelsDo) {
    // Runs of every length around the four- and eight-pixel steps and their
    // overlapping last steps, with alphas from 1 to 254.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int n = 0; n <= 41; ++n) {
        std::vector<uint32_t> src(n), dst(n), expected(n);
        for (int i = 0; i < n; ++i) {
            const uint32_t alpha = 1 + next() % 254;
            src[i] = (alpha << 24) | (next() & 0xFFFFFFu);
            dst[i] = 0xFF000000u | (next() & 0xFFFFFFu);
            expected[i] = BlendPixel(src[i], dst[i]);
        }
        Surface::BlendRun(src.data(), dst.data(), n);
        EXPECT_EQ(dst, expected) << n;
    }
}

// Frame 0 gives about 15 percent of its pixels an alpha, frame 1 about 90 percent, and frame 2
// none. The sheet keeps packed runs only for the sparse frame, as the two asserts check.
TEST(SurfaceTest, FramesDrawAsTheirPixelsWhereverTheyStandAndHowTheirRunsAreKept) {
    // A sheet of three frames: a sparse one (kept packed), a dense one and an
    // empty one, every alpha mixed in. Each lands pixel for pixel as the
    // one-pixel formula says, however the edges of the surface cut it.
    constexpr int kW = 37, kH = 9, kFrames = 3;
    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<uint32_t> sheet(static_cast<size_t>(kW) * kFrames * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * kFrames; ++x) {
            const int frame = x / kW;
            const uint32_t roll = next() % 100;
            uint32_t alpha = 0;
            if (frame == 0 && roll < 15) alpha = roll < 5 ? 255 : 1 + next() % 254;
            if (frame == 1 && roll >= 10) alpha = roll < 50 ? 255 : 1 + next() % 254;
            sheet[static_cast<size_t>(y) * kW * kFrames + x] = (alpha << 24) | (next() & 0xFFFFFFu);
        }
    const Bitmap bitmap(kW * kFrames, kH, sheet, kW, kH);
    ASSERT_FALSE(bitmap.Runs(0).packed.empty());
    ASSERT_TRUE(bitmap.Runs(1).packed.empty());

    // The places cut the frame on every side. At (-36, 6) only the frame's last column lands, at
    // column 0. At (40, 12) an 8 by 4 corner lands. At (-3, -8) only the frame's last row lands.
    struct Place { int x, y; } places[] = {{3, 2}, {-20, 1}, {25, -4}, {-36, 6}, {40, 12}, {-3, -8}};
    for (int frame = 0; frame < kFrames; ++frame) {
        for (const Place& at : places) {
            std::vector<uint32_t> under(48 * 16);
            for (uint32_t& p : under) p = 0xFF000000u | (next() & 0xFFFFFFu);
            Surface surface(48, 16);
            // A fully opaque bitmap drawn at the origin fills the surface with random colours to
            // draw over.
            surface.DrawFrame(Bitmap(48, 16, under), 0, 0, 0, 48, 16);
            std::vector<uint32_t> expected(surface.Pixels().begin(), surface.Pixels().end());
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const int sx = at.x + x, sy = at.y + y;
                    if (sx < 0 || sy < 0 || sx >= 48 || sy >= 16) continue;
                    uint32_t& d = expected[static_cast<size_t>(sy) * 48 + sx];
                    // The expected pixel follows the one-pixel rule: alpha 255 replaces, alpha 0
                    // leaves the pixel, anything between blends.
                    const uint32_t src = bitmap.Pixel(frame * kW + x, y), alpha = src >> 24;
                    if (alpha == 255) d = src;
                    else if (alpha > 0) d = BlendPixel(src, d);
                }
            surface.DrawFrame(bitmap, frame, at.x, at.y, kW, kH);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), surface.Pixels().begin()))
                << "frame " << frame << " at " << at.x << "," << at.y;
        }
    }
}

}  // namespace
}  // namespace kp
