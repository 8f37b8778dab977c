#pragma once
// The panels of the exit and clear-scores confirmations. They are TMenu
// sprites: they stay until the confirmation closes, which kills every TMenu
// and TMenuGame sprite of the screen.
#include "menu/MenuSprites.h"

namespace kp {

// The shared panel with its painted Yes and No, centred on the 800 by 600
// display mode even in the narrower first window.
class TMainExit final : public TMenu {
public:
    explicit TMainExit(SpriteEngine& engine);
    std::string ClassName() const override { return "TMainExit"; }
};

class TMainExit_Word final : public TMenu {
public:
    explicit TMainExit_Word(SpriteEngine& engine);
    std::string ClassName() const override { return "TMainExit_Word"; }
};

// Same panel, a layer lower than the exit confirmation's, so an exit
// confirmation opened over it still shows on top.
class TClearHighScore final : public TMenu {
public:
    explicit TClearHighScore(SpriteEngine& engine);
    std::string ClassName() const override { return "TClearHighScore"; }
};

class TClearHighScore_Word final : public TMenu {
public:
    explicit TClearHighScore_Word(SpriteEngine& engine);
    std::string ClassName() const override { return "TClearHighScore_Word"; }
};

}  // namespace kp
