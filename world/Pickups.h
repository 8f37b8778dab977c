#pragma once
// The four pickups that sink from the top right: extra life, gun, shield and
// bonus points. The pickup reacts to the submarine, not the other way round,
// so nothing the submarine wears keeps it from collecting them.
#include "engine/Sprite.h"

namespace kp {

class TPickupSprite : public TImageSprite {
public:
    TPickupSprite(SpriteEngine& engine, const char* image);
    void OnHit(Sprite& other) override;
    void Advance(int elapsedTicks) override;

protected:
    virtual void Collect() = 0;
};

class TLiveSprite : public TPickupSprite {
public:
    explicit TLiveSprite(SpriteEngine& engine) : TPickupSprite(engine, "live") {}
    std::string ClassName() const override { return "TLiveSprite"; }

protected:
    void Collect() override;
};

class TGunsSprite : public TPickupSprite {
public:
    explicit TGunsSprite(SpriteEngine& engine) : TPickupSprite(engine, "guns") {}
    std::string ClassName() const override { return "TGunsSprite"; }

protected:
    void Collect() override;
};

class TShitSprite : public TPickupSprite {
public:
    explicit TShitSprite(SpriteEngine& engine) : TPickupSprite(engine, "shit") {}
    std::string ClassName() const override { return "TShitSprite"; }

protected:
    void Collect() override;
};

class TBonusSprite : public TPickupSprite {
public:
    explicit TBonusSprite(SpriteEngine& engine) : TPickupSprite(engine, "bonus") {}
    std::string ClassName() const override { return "TBonusSprite"; }

protected:
    void Collect() override;
};

}  // namespace kp
