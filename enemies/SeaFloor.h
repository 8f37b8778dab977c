#pragma once
// Scenery and obstacles spawned along the sea floor, the ring, and the three
// fixed sprites beyond the left edge that renew the fish.
#include "engine/Sprite.h"

namespace kp {

// A floor rock (behind everything) or seaweed (in front of the submarine).
class TRocksMassovka : public TImageSprite {
public:
    explicit TRocksMassovka(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TRocksMassovka"; }
};

class TMina : public TImageSprite {
public:
    explicit TMina(SpriteEngine& engine);
    void OnHit(Sprite&) override {}
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TMina"; }
};

class TBigRock : public TImageSprite {
public:
    explicit TBigRock(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TBigRock"; }
};

class TCrab : public TImageSprite {
public:
    explicit TCrab(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TCrab"; }
};

class TUlitka : public TImageSprite {
public:
    explicit TUlitka(SpriteEngine& engine);
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TUlitka"; }
};

// Touched by the submarine, it blows up every fish and mine in the sea.
class TKrugSprite : public TImageSprite {
public:
    explicit TKrugSprite(SpriteEngine& engine);
    void OnHit(Sprite& other) override;
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TKrugSprite"; }
};

// Kills whatever touches it.
class Tcr_prSprite : public TImageSprite {
public:
    explicit Tcr_prSprite(SpriteEngine& engine);
    void OnHit(Sprite& other) override;
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "Tcr_prSprite"; }
};

// Beyond the left edge: catches what leaves the screen and sends fish back
// in at the right.
class TPropast : public TImageSprite {
public:
    explicit TPropast(SpriteEngine& engine);
    void OnHit(Sprite& other) override;
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TPropast"; }
};

// Notes that an easy-fish row has swum past x 280.
class TMarker : public TImageSprite {
public:
    explicit TMarker(SpriteEngine& engine);
    void OnHit(Sprite& other) override;
    void Advance(int elapsedTicks) override;
    std::string ClassName() const override { return "TMarker"; }
};

}  // namespace kp
