/*
 * Two tiled background layers scroll left only while the game runs, the first at Speed/2 and the
 * second at Speed/1.5. At Speed 6 they move 3 and 4 px a tick, against the 6 px of world objects
 * that move by the full Speed.
 */
#include "world/Backgrounds.h"

#include "app/MainForm.h"

namespace kp {

TScrollBackground::TScrollBackground(SpriteEngine& engine) : TBackgroundSprite(engine) {
    SetMapSize(10, 200);
    Image = FindImage("background2");
    X = 0;
    Tiled = true;
    SetZ(0);
}

void TScrollBackground::Advance(int) {
    if (MainForm->GameRunning) X -= MainForm->Speed / 2.0;
}

TScrollBackground2::TScrollBackground2(SpriteEngine& engine) : TBackgroundSprite(engine) {
    Image = FindImage("back");
    X = 0;
    SetZ(50);
    SetMapSize(1, 1);
    Tiled = true;
}

void TScrollBackground2::Advance(int) {
    if (MainForm->GameRunning) X -= MainForm->Speed / 1.5;
}

}  // namespace kp
