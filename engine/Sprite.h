#pragma once
// Sprites as every screen of the game uses them: a flat list in creation
// order, drawn by layer, moved once per tick, collided by rectangles.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ImageList.h"

namespace kp {

class Surface;
class SpriteEngine;

// Extra per-class values the test driver shows (a fish's age, the boss's phase).
using SpriteFields = std::vector<std::pair<std::string, double>>;

class Sprite {
public:
    explicit Sprite(SpriteEngine& engine);
    virtual ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    double X = 0, Y = 0;
    int Width = 0, Height = 0;
    bool Visible = true;
    bool Collides = true;
    ImageRef Image;

    int Z() const { return z_; }
    bool Killed() const { return killed_; }
    SpriteEngine& Engine() const { return engine_; }

    // Moves the sprite to layer z, beneath the sprites already on that layer.
    void SetZ(int z);
    // Marks the sprite dead; it stays in the engine until RemoveDead.
    void Kill();
    // Calls OnHit for every collidable sprite overlapping this one; returns the count.
    int CheckHits();
    ImageRef FindImage(const std::string& name) const;

    virtual void Advance(int elapsedTicks);
    virtual void OnHit(Sprite& other);
    virtual void Draw(Surface& surface);
    virtual std::string ClassName() const = 0;
    virtual void ExtraFields(SpriteFields&) const {}
    // Current frame number for drawing and pixel tests.
    virtual int CurrentFrame() const { return 0; }
    virtual bool UsesPixelHits() const { return false; }
    // Surface rows [top, bottom) that drawing this sprite covers whole, edge
    // to edge and opaque, so that nothing beneath needs drawing there; false
    // when it covers no such rows. A class that draws itself otherwise than
    // its base must answer for its own drawing.
    virtual bool CoveredRows(int surfaceWidth, int& top, int& bottom) const;

private:
    friend class SpriteEngine;
    SpriteEngine& engine_;
    int z_ = 0;
    bool killed_ = false;
    bool registered_ = false;
};

// A sprite showing a frame of its picture, with the frame animation.
class TImageSprite : public Sprite {
public:
    explicit TImageSprite(SpriteEngine& engine) : Sprite(engine) {}

    int FrameStart = 0;
    int FrameCount = 0;
    double FramePos = 0;
    double FrameSpeed = 0;
    bool FrameLooped = false;
    bool PixelHits = false;

    void Advance(int elapsedTicks) override;  // the animation step
    void Draw(Surface& surface) override;
    std::string ClassName() const override { return "TImageSprite"; }
    int CurrentFrame() const override;
    bool UsesPixelHits() const override { return PixelHits; }
    bool CoveredRows(int surfaceWidth, int& top, int& bottom) const override;

    // Sets Image and takes Width and Height from its frame.
    void UseImage(const std::string& name);
    // FramePos 0, FrameCount from the picture, looping and speed as given.
    void Animate(bool looped, double speed);
};

// A picture repeated over a map of cells; tiled, it covers the whole surface.
class TBackgroundSprite : public Sprite {
public:
    explicit TBackgroundSprite(SpriteEngine& engine);

    int MapColumns = 0, MapRows = 0;
    bool Tiled = false;

    void SetMapSize(int columns, int rows);
    void Advance(int) override {}
    void Draw(Surface& surface) override;
    std::string ClassName() const override { return "TBackgroundSprite"; }
};

}  // namespace kp
