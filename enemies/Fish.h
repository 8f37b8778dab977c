#pragma once
// The five fish and the skat's lightning. Fish never react to a collision
// themselves: the bullet, the submarine, the abyss and the ring decide.
#include <cstdint>

#include "engine/Sprite.h"

namespace kp {

class TFishSprite : public TImageSprite {
public:
    void Advance(int elapsedTicks) override;

    int32_t Age = 0;  // move counts summed, whether or not the world runs

protected:
    TFishSprite(SpriteEngine& engine, int x, int y, const char* image, const char* hitImage, double leftLimit);
    // This tick's swimming, only while the world runs.
    virtual void Swim(int elapsedTicks) = 0;
    virtual bool Ages() const { return true; }
    virtual bool ReseedsEachTick() const { return false; }

private:
    const char* hitImage_;
    double leftLimit_;
    bool showsHit_ = false;
};

class TEasyFish : public TFishSprite {
public:
    TEasyFish(SpriteEngine& engine, int x, int y);
    std::string ClassName() const override { return "TEasyFish"; }
    void ExtraFields(SpriteFields& out) const override { out.emplace_back("Age", Age); }

protected:
    void Swim(int elapsedTicks) override;
    bool ReseedsEachTick() const override { return true; }
};

class TPilaFish : public TFishSprite {
public:
    TPilaFish(SpriteEngine& engine, int x, int y);
    std::string ClassName() const override { return "TPilaFish"; }
    void ExtraFields(SpriteFields& out) const override { out.emplace_back("Age", Age); }

protected:
    void Swim(int elapsedTicks) override;
};

class TKonekFish : public TFishSprite {
public:
    TKonekFish(SpriteEngine& engine, int x, int y);
    std::string ClassName() const override { return "TKonekFish"; }
    void ExtraFields(SpriteFields& out) const override { out.emplace_back("Age", Age); }

protected:
    void Swim(int elapsedTicks) override;
};

class TSkatFish : public TFishSprite {
public:
    TSkatFish(SpriteEngine& engine, int x, int y);
    std::string ClassName() const override { return "TSkatFish"; }
    void ExtraFields(SpriteFields& out) const override { out.emplace_back("Age", Age); }

protected:
    void Swim(int elapsedTicks) override;
};

// The shark keeps no age.
class TSharkFish : public TFishSprite {
public:
    TSharkFish(SpriteEngine& engine, int x, int y);
    std::string ClassName() const override { return "TSharkFish"; }

protected:
    void Swim(int elapsedTicks) override;
    bool Ages() const override { return false; }
};

class TMolniaSkata : public TImageSprite {
public:
    TMolniaSkata(SpriteEngine& engine, int x, int y);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TMolniaSkata"; }
};

}  // namespace kp
