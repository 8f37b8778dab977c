#include "menu/SubScreen.h"

#include "app/MainForm.h"

namespace kp {

void SubScreenFrame(TMainForm& form) {
    form.SpriteEngine_.MoveAll(16);
    form.SpriteEngine_.RemoveDead();
    form.Canvas().Fill({0, 0, 0});
    form.SpriteEngine_.DrawAll(form.Canvas());
}

void TMainForm::ParkPointer() {
    // Chosen from the item column, the pointer would be outside the panel,
    // and its next move would go straight back to the main menu. The warp
    // delivers a move event of its own.
    if (MouseX > 512) Host().WarpPointer(255, 320);
}

}  // namespace kp
