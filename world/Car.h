#pragma once
// The player's submarine. It never moves forward by itself outside a boss
// fight: its Speed scrolls the whole sea past it instead.
#include "engine/Sprite.h"
#include "platform/Platform.h"

namespace kp {

class TCarSprite : public TImageSprite {
public:
    explicit TCarSprite(SpriteEngine& engine);
    void OnHit(Sprite& other) override;
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TCarSprite"; }

private:
    void SteerOnOpenSea(const Directions& keys);
    void SteerInBossFight(const Directions& keys);
};

}  // namespace kp
