#include "app/MainForm.h"
#include "menu/Highlights.h"

namespace kp {

void TMainForm::BuildMainMenu() {
    Host().SetCursor(Cursor::Arrow);
    // Coming back from a game: the game's song gives way to the menu song.
    if (RestartMenuMusic) PlayMusic("1");
    RestartMenuMusic = false;
    // Help opens on its first page whenever it is reached from here.
    HelpPage = 1;
    MakeItemColumn(SpriteEngine_);
    MakeLogo(SpriteEngine_);
    MakeMenuBackground(SpriteEngine_);
}

}  // namespace kp
