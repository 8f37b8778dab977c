// Placeholders until the menus land.
#include "app/MainForm.h"

namespace kp {
void TMainForm::GameFullScreenClick() {}
// Each switch only flips its flag.
void TMainForm::GameSoundClick() { GameSound = !GameSound; }
void TMainForm::GameMusicClick() { GameMusic = !GameMusic; }
void TMainForm::GameMainExitClick() {}
void TMainForm::GameClearHighScoreClick() {}
void TMainForm::FormClose() {}
// The caption gains " [Pause]" while the application is inactive and loses it again on activation.
void TMainForm::DXTimerActivate() { Host().SetCaption("KelpmoorRaid"); }
void TMainForm::DXTimerDeactivate() { Host().SetCaption("KelpmoorRaid [Pause]"); }
void TMainForm::BuildMainMenu() {}
// 27 and 13 are the virtual-key codes of Escape and Return; either leaves screen 1, Return only
// without Alt, and on screen 3 every key goes to the game's handler.
void TMainForm::FormKeyDown(int key, ShiftState shift) {
    if (Screen == 1 && (key == 27 || (key == 13 && !shift.alt))) GotoScreen(2);
    if (Screen == 3) GameScreenKeyDown(key, shift);
}
// Only the position is recorded; no cursor, highlight or hover sound follows.
void TMainForm::DXDrawMouseMove(int x, int y) {
    MouseX = x;
    MouseY = y;
}
void TMainForm::DXDrawMouseDown(int button, int, int) {
    // A left click on screen 1 moves to screen 2 and stops Timer1.
    if (Screen == 1 && button == 1) {
        GotoScreen(2);
        Timer1.SetEnabled(false);
    }
}
void TMainForm::BuildHelpScreen() {}
void TMainForm::BuildOptionsScreen() {}
void TMainForm::BuildHighScoreScreen() {}
void TMainForm::DrawHelpScreen() {}
void TMainForm::DrawOptionsScreen() {}
void TMainForm::DrawHighScoreScreen() {}
void TMainForm::ParkPointer() {}
}  // namespace kp
