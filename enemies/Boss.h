#pragma once
// The sea monster at the end of every third level.
#include <cstdint>

#include "engine/Sprite.h"

namespace kp {

class TBoss : public TImageSprite {
public:
    enum : int32_t { Entering = 0, Rising = 1, Sinking = 2, Charging = 3, Returning = 4, Tracking = 5 };

    explicit TBoss(SpriteEngine& engine);
    void OnHit(Sprite& other) override;
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TBoss"; }
    void ExtraFields(SpriteFields& out) const override {
        out.emplace_back("Phase", Phase);
        out.emplace_back("Pace", Pace);
    }

    int32_t Phase = Entering;
    int32_t Pace = 0;  // fixed at creation from the level

private:
    void Move();
};

}  // namespace kp
