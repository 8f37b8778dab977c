// Options: display mode, music, sound and the player's country.
#include "app/MainForm.h"
#include "menu/Highlights.h"
#include "menu/SubScreen.h"

namespace kp {

namespace {
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};
}  // namespace

void TMainForm::BuildOptionsScreen() {
    ParkPointer();
    MakePicture(SpriteEngine_, "menuPodmenu", 17, 117, 0);
    MakeItemColumn(SpriteEngine_);
    MakeLogo(SpriteEngine_);
    MakeMenuBackground(SpriteEngine_);
    MakePicture(SpriteEngine_, "Options_Country", 266, 340, 1);
    MakePicture(SpriteEngine_, "Options_Back_n", 187, 523, 1);
    CaretBlink = 30;
    // With no country yet, typing starts at once; otherwise a click on the field starts it.
    GamegoEdit = Edit1.Text.empty();
}

void TMainForm::DrawOptionsScreen() {
    SubScreenFrame(*this);
    Country = Edit1.Text;
    if (!GameMainExit) DrawText(Country, 18, kBlack, 269, 343);
    DrawText("OPTIONS", 20, kWhite, 195, 120);
    if (GameMainExit) return;
    // Each line in black, then the choice in force written again in white over its own word.
    DrawText("DISPLAY: WINDOW \\ FULL SCREEN", 18, kBlack, 62, 255);
    if (GameFullScreen)
        DrawText("FULL SCREEN", 18, kWhite, 301, 255);
    else
        DrawText("WINDOW", 18, kWhite, 175, 255);
    DrawText("MUSIC: ON \\ OFF", 18, kBlack, 62, 285);
    if (GameMusic)
        DrawText("ON", 18, kWhite, 151, 285);
    else
        DrawText("OFF", 18, kWhite, 208, 285);
    DrawText("SOUND: ON \\ OFF", 18, kBlack, 62, 315);
    if (GameSound)
        DrawText("ON", 18, kWhite, 162, 315);
    else
        DrawText("OFF", 18, kWhite, 219, 315);
    DrawText("YOUR COUNTRY:", 18, kBlack, 62, 345);
}

}  // namespace kp
