/*
 * Builds the shared sprites of the menu screens. A fixed table gives each highlight class its
 * picture, position and layer, and THighlight applies that look on construction. MakePicture makes
 * a plain picture sprite sized to its image's pattern. The item column, the logo and the tiled
 * background use it to form the frame every sub-screen shares.
 */
#include "menu/Highlights.h"

#include "engine/SpriteEngine.h"

namespace kp {

// The six item highlights share x 514 and step down by 70 from y 118, as MakeItemColumn does. At
// layer 1 they cover the plain items at layer 0.
const HighlightLook Start_Game::Look{"Start Game_d", 514, 118, 1};
const HighlightLook Options::Look{"Options_d", 514, 188, 1};
const HighlightLook High_Score::Look{"High Score_d", 514, 258, 1};
const HighlightLook Help::Look{"Help_d", 514, 328, 1};
const HighlightLook Visit_Web_Site::Look{"Visit Web Site_d", 514, 398, 1};
const HighlightLook Exit_::Look{"Exit_d", 514, 468, 1};
// Layer 802 puts the active logo above the clear question's panel at 801.
const HighlightLook qztActive::Look{"qzt_active", 682, 531, 802};
const HighlightLook HelpGame_Down::Look{"Help_Up", 38, 523, 2};
const HighlightLook HelpGame_Back::Look{"Help_Back_p", 187, 523, 2};
const HighlightLook HelpGame_Up::Look{"Help_Down", 336, 523, 2};
const HighlightLook HighScore_Clear::Look{"HighScore_Clear_d", 38, 523, 3};
const HighlightLook HighScore_Back::Look{"HighScore_Back_d", 187, 523, 3};
const HighlightLook HighScore_View::Look{"HighScore_View_d", 336, 523, 3};
// Yes and No share layer 902 with the exit panel's word picture, one above the panel at 901.
const HighlightLook TMainExit_Yes::Look{"Exit_Main_Yes_d", 240, 340, 902};
const HighlightLook TMainExit_No::Look{"Exit_Main_No_d", 414, 340, 902};

THighlight::THighlight(SpriteEngine& engine, const HighlightLook& look) : TMenuGame(engine) {
    UseImage(look.picture);
    X = look.x;
    Y = look.y;
    SetZ(look.z);
}

TImageSprite* MakePicture(SpriteEngine& engine, const std::string& picture, int x, int y, int z) {
    auto* sprite = new TImageSprite(engine);
    sprite->Image = sprite->FindImage(picture);
    sprite->X = x;
    sprite->Y = y;
    sprite->SetZ(z);
    // The size comes from the image's pattern rather than being passed in, so callers give only
    // the picture name and position.
    sprite->Width = sprite->Image->bitmap.PatternWidth();
    sprite->Height = sprite->Image->bitmap.PatternHeight();
    return sprite;
}

void MakeMenuBackground(SpriteEngine& engine) {
    // Layer 0 like the pictures: a sprite entering a layer goes beneath the
    // ones already there, so created last it lies under the whole screen.
    auto* background = new TBackgroundSprite(engine);
    // A one-by-one tiled map repeats the single picture across the whole surface.
    background->SetMapSize(1, 1);
    background->Image = background->FindImage("menu");
    background->Tiled = true;
}

void MakeItemColumn(SpriteEngine& engine) {
    static const char* const kItems[] = {"Start Game_n", "Options_n", "High Score_n",
                                         "Help_n",       "Visit Web Site_n", "Exit_n"};
    int y = 118;
    for (const char* item : kItems) {
        MakePicture(engine, item, 514, y, 0);
        y += 70;
    }
}

void MakeLogo(SpriteEngine& engine) { MakePicture(engine, "qzt_inactiv", 680, 530, 0); }

}  // namespace kp
