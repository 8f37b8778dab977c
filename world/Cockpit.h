/*
 * Declares the cockpit sprites, each built on a SpriteEngine. TPanel and TIndexRadar only draw;
 * the rest override Advance to follow the game state every tick.
 */
#pragma once
// The cockpit on the top layers: panel, health bars, gun and shield
// indicators, and the radar whose pixel shows how much of the level is left.
#include "engine/Sprite.h"

namespace kp {

class TPanel : public TImageSprite {
public:
    explicit TPanel(SpriteEngine& engine);
    std::string ClassName() const override { return "TPanel"; }
};

// Its width follows Health while the game runs.
class THelthLine : public TImageSprite {
public:
    explicit THelthLine(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "THelthLine"; }
};

// Its width follows BossHealth, and it removes itself at 0.
class TBossHelthLine : public TImageSprite {
public:
    explicit TBossHelthLine(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TBossHelthLine"; }
};

// Lives only while guns are mounted.
class TIndexGuns : public TImageSprite {
public:
    explicit TIndexGuns(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TIndexGuns"; }
};

// Lives only while the shield is on.
class TIndexShit : public TImageSprite {
public:
    explicit TIndexShit(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TIndexShit"; }
};

class TIndexRadar : public TImageSprite {
public:
    explicit TIndexRadar(SpriteEngine& engine);
    std::string ClassName() const override { return "TIndexRadar"; }
};

// Its X moves from BaseX+16 down to BaseX as the level is covered.
class TIndexRadarPixel : public TImageSprite {
public:
    explicit TIndexRadarPixel(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TIndexRadarPixel"; }

    // The column chosen at construction; Advance adds the remaining-distance offset to it.
    double BaseX = 0;
};

}  // namespace kp
