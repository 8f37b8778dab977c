/*
 * Implements sprite registration, hit tests, frame animation and drawing on top of SpriteEngine. A
 * Sprite registers itself with its engine when built and unregisters on destruction unless the
 * engine already has. Kill only queues the sprite in the engine's dead list. CheckHits compares
 * integer rectangles and, when either side asks for pixel tests, samples both frames' opacity over
 * the overlap. TImageSprite advances a fractional frame position and reports rows its frame covers
 * opaquely across the surface, so the engine can skip drawing beneath; TBackgroundSprite draws a
 * grid of cells or tiles the whole surface.
 */
#include "engine/Sprite.h"

#include <algorithm>
#include <cmath>

#include "engine/SpriteEngine.h"
#include "platform/Surface.h"

namespace kp {

namespace {

struct Rect {
    int left, top, right, bottom;
};

Rect RectOf(const Sprite& s) {
    const int x = static_cast<int>(s.X), y = static_cast<int>(s.Y);  // truncated toward zero
    return {x, y, x + s.Width, y + s.Height};
}

// Right and bottom are exclusive, so rectangles that only touch at an edge do not collide.
bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

// Opaque at a surface position, for a sprite that asks for pixel tests;
// sprites that do not are solid over their whole rectangle.
bool SolidAt(const Sprite& s, const Rect& r, int x, int y) {
    if (!s.UsesPixelHits()) return true;
    if (!s.Image || s.Width <= 0 || s.Height <= 0) return false;
    const Bitmap& b = s.Image->bitmap;
    // Maps a surface offset into frame coordinates, so a stretched sprite samples its frame
    // scaled: offset 7 with Width 20 and PatternWidth 10 gives column 3.
    const int fx = (x - r.left) * b.PatternWidth() / s.Width;
    const int fy = (y - r.top) * b.PatternHeight() / s.Height;
    return b.OpaqueAt(s.CurrentFrame(), fx, fy);
}

bool PixelsOverlap(const Sprite& a, const Rect& ra, const Sprite& b, const Rect& rb) {
    const int l = std::max(ra.left, rb.left), r = std::min(ra.right, rb.right);
    const int t = std::max(ra.top, rb.top), btm = std::min(ra.bottom, rb.bottom);
    // Stops at the first pixel solid in both; the cost grows with the overlap's area.
    for (int y = t; y < btm; ++y)
        for (int x = l; x < r; ++x)
            if (SolidAt(a, ra, x, y) && SolidAt(b, rb, x, y)) return true;
    return false;
}

}  // namespace

Sprite::Sprite(SpriteEngine& engine) : engine_(engine) { engine_.Register(this); }

Sprite::~Sprite() {
    if (registered_) engine_.Unregister(this);
}

void Sprite::SetZ(int z) { engine_.PlaceInLayer(this, z); }

void Sprite::Kill() {
    // Without this guard a sprite could enter dead_ twice and be freed twice by RemoveDead.
    if (killed_) return;
    killed_ = true;
    engine_.dead_.push_back(this);
}

int Sprite::CheckHits() {
    if (killed_ || !Collides) return 0;
    const Rect mine = RectOf(*this);
    int hits = 0;
    // The count is fixed when the visit starts; the visit goes on even when
    // an OnHit kills this sprite or clears its Collides.
    const int count = engine_.Count();
    for (int i = 0; i < count; ++i) {
        Sprite* other = engine_.At(i);
        // Sprites already killed but not yet removed are still tested; only their Collides flag
        // excludes them.
        if (other == this || !other->Collides) continue;
        const Rect theirs = RectOf(*other);
        if (!Overlap(mine, theirs)) continue;
        if ((UsesPixelHits() || other->UsesPixelHits()) && !PixelsOverlap(*this, mine, *other, theirs)) continue;
        ++hits;
        OnHit(*other);
    }
    return hits;
}

ImageRef Sprite::FindImage(const std::string& name) const { return engine_.Images().Find(name); }

void Sprite::Advance(int) {}
void Sprite::OnHit(Sprite&) {}
void Sprite::Draw(Surface&) {}
bool Sprite::CoveredRows(int, int&, int&) const { return false; }

void TImageSprite::Advance(int elapsedTicks) {
    FramePos += FrameSpeed * elapsedTicks;
    if (FrameLooped) {
        if (FrameCount > 0) {
            // fmod keeps the sign of FramePos, so a negative speed needs the wrap: -0.5 over 4
            // frames becomes 3.5.
            FramePos = std::fmod(FramePos, static_cast<double>(FrameCount));
            if (FramePos < 0) FramePos += FrameCount;
        } else {
            FramePos = 0;
        }
    } else {
        // Without looping the animation clamps and stops; with FrameCount 0 the position first
        // becomes -1 and then 0.
        if (FramePos >= FrameCount) {
            FramePos = FrameCount - 1;
            FrameSpeed = 0;
        }
        if (FramePos < 0) {
            FramePos = 0;
            FrameSpeed = 0;
        }
    }
}

int TImageSprite::CurrentFrame() const { return FrameStart + static_cast<int>(FramePos); }

void TImageSprite::Draw(Surface& surface) {
    if (!Image) return;
    surface.DrawFrame(Image->bitmap, CurrentFrame(), static_cast<int>(X), static_cast<int>(Y), Width, Height);
}

bool TImageSprite::CoveredRows(int surfaceWidth, int& top, int& bottom) const {
    if (!Image) return false;
    const Bitmap& b = Image->bitmap;
    const int frame = CurrentFrame();
    // Only a frame that exists and is drawn at its own size, unstretched, can vouch for the rows.
    if (frame < 0 || frame >= b.FrameTotal() || Width != b.PatternWidth() || Height != b.PatternHeight()) return false;
    const int x = static_cast<int>(X);
    if (x > 0 || x + Width < surfaceWidth) return false;
    // The longest band of frame rows that are one opaque run from edge to edge.
    const FrameRuns& frameRuns = b.Runs(frame);
    int bestTop = 0, bestLength = 0, length = 0;
    for (int r = 0; r < Height; ++r) {
        const std::span<const PixelRun> runs = frameRuns.Row(r);
        const bool whole = runs.size() == 1 && runs[0].opaque && runs[0].start == 0 && runs[0].length == Width;
        // Length of the current run of whole rows, reset by any row with a gap or a partial run.
        length = whole ? length + 1 : 0;
        if (length > bestLength) {
            bestLength = length;
            bestTop = r - length + 1;
        }
    }
    if (bestLength == 0) return false;
    top = static_cast<int>(Y) + bestTop;
    bottom = top + bestLength;
    return true;
}

void TImageSprite::UseImage(const std::string& name) {
    Image = FindImage(name);
    // Find throws when the name is missing, so Image is never null after this returns.
    Width = Image->bitmap.PatternWidth();
    Height = Image->bitmap.PatternHeight();
}

void TImageSprite::Animate(bool looped, double speed) {
    FramePos = 0;
    // FrameStart is left as it was; FrameCount is the picture's total frame count.
    FrameCount = Image ? Image->bitmap.FrameTotal() : 0;
    FrameLooped = looped;
    FrameSpeed = speed;
}

TBackgroundSprite::TBackgroundSprite(SpriteEngine& engine) : Sprite(engine) { Collides = false; }

void TBackgroundSprite::SetMapSize(int columns, int rows) {
    MapColumns = columns;
    MapRows = rows;
}

void TBackgroundSprite::Draw(Surface& surface) {
    if (!Image) return;
    const Bitmap& b = Image->bitmap;
    const int w = b.PatternWidth(), h = b.PatternHeight();
    if (w <= 0 || h <= 0) return;
    const int x0 = static_cast<int>(X), y0 = static_cast<int>(Y);
    if (!Tiled) {
        // Not tiled: MapColumns by MapRows cells of frame 0, laid out from X and Y.
        for (int j = 0; j < MapRows; ++j)
            for (int i = 0; i < MapColumns; ++i) surface.DrawFrame(b, 0, x0 + i * w, y0 + j * h, w, h);
        return;
    }
    // First tile column and row at or left of/above the surface's origin.
    auto firstStart = [](int origin, int size) {
        // The % keeps the dividend's sign: origin 50 with size 32 gives 18 and then -14, the first
        // tile aligned with 50; origin -10 stays -10.
        int m = origin % size;
        if (m > 0) m -= size;
        return m;
    };
    for (int ty = firstStart(y0, h); ty < surface.Height(); ty += h)
        for (int tx = firstStart(x0, w); tx < surface.Width(); tx += w) surface.DrawFrame(b, 0, tx, ty, w, h);
}

}  // namespace kp
