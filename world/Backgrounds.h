#pragma once
// The two tiled sea layers. They drift slower than the world objects, which
// is all the depth the game has.
#include "engine/Sprite.h"

namespace kp {

class TScrollBackground : public TBackgroundSprite {
public:
    explicit TScrollBackground(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TScrollBackground"; }
};

// Drawn above every game object and below the cockpit.
class TScrollBackground2 : public TBackgroundSprite {
public:
    explicit TScrollBackground2(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TScrollBackground2"; }
};

}  // namespace kp
