#pragma once
// The two marker classes of menu sprites: hover highlights (swept away on
// every pointer move) and the panels of the confirmations and name entry.
#include "engine/Sprite.h"

namespace kp {

class TMenuGame : public TImageSprite {
public:
    using TImageSprite::TImageSprite;
    std::string ClassName() const override { return "TMenuGame"; }
};

class TMenu : public TImageSprite {
public:
    using TImageSprite::TImageSprite;
    std::string ClassName() const override { return "TMenu"; }
};

}  // namespace kp
