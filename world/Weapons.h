#pragma once
// The gun's bullet, the gun and shield drawn on the submarine, and the
// explosion every part of the game shows.
#include "engine/Sprite.h"

namespace kp {

class TBuletSprite : public TImageSprite {
public:
    explicit TBuletSprite(SpriteEngine& engine);
    void OnHit(Sprite& other) override;
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TBuletSprite"; }
};

class TBoomSprite : public TImageSprite {
public:
    TBoomSprite(SpriteEngine& engine, double x, double y);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TBoomSprite"; }
};

class TGunsCar : public TImageSprite {
public:
    explicit TGunsCar(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TGunsCar"; }
};

class TShitCar : public TImageSprite {
public:
    explicit TShitCar(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TShitCar"; }
};

}  // namespace kp
