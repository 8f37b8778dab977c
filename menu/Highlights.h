#pragma once
// Hover highlights: a lit copy of a button laid over its normal picture while
// the pointer is on it. Every pointer move sweeps them all away (they are
// TMenuGame), so each lives from one move event to the next.
#include <string>

#include "menu/MenuSprites.h"

namespace kp {

// Picture, place and layer of one highlight; the layer is always above the
// normal picture it covers.
struct HighlightLook {
    const char* picture;
    int x, y, z;
};

class THighlight : public TMenuGame {
protected:
    THighlight(SpriteEngine& engine, const HighlightLook& look);
};

#define KP_HIGHLIGHT(Name)                                              \
    class Name final : public THighlight {                              \
    public:                                                             \
        static const HighlightLook Look;                                \
        explicit Name(SpriteEngine& engine) : THighlight(engine, Look) {} \
        std::string ClassName() const override { return #Name; }        \
    }

// The item column and the maker's logo.
KP_HIGHLIGHT(Start_Game);
KP_HIGHLIGHT(Options);
KP_HIGHLIGHT(High_Score);
KP_HIGHLIGHT(Help);
KP_HIGHLIGHT(Visit_Web_Site);
KP_HIGHLIGHT(Exit_);
KP_HIGHLIGHT(qztActive);
// Help screen buttons; Back serves the options screen too. The picture names
// of the page buttons are crossed over with their class names.
KP_HIGHLIGHT(HelpGame_Down);
KP_HIGHLIGHT(HelpGame_Back);
KP_HIGHLIGHT(HelpGame_Up);
// High-score screen buttons.
KP_HIGHLIGHT(HighScore_Clear);
KP_HIGHLIGHT(HighScore_Back);
KP_HIGHLIGHT(HighScore_View);
// Yes and No of both confirmations.
KP_HIGHLIGHT(TMainExit_Yes);
KP_HIGHLIGHT(TMainExit_No);

#undef KP_HIGHLIGHT

// A plain picture of a menu screen: position and layer, size from the picture.
TImageSprite* MakePicture(SpriteEngine& engine, const std::string& picture, int x, int y, int z);
// The background every menu screen lies on, beneath everything else.
void MakeMenuBackground(SpriteEngine& engine);
// The item column and the logo in their normal look.
void MakeItemColumn(SpriteEngine& engine);
void MakeLogo(SpriteEngine& engine);

}  // namespace kp
