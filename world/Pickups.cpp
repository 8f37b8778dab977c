/*
 * Gives the four pickups their shared movement and the effect of each. Every tick a pickup tests
 * for hits, scrolls with Speed and sinks 2.5 px until it rests at Y 520. Touching the submarine
 * calls the subclass's Collect, which plays a sound, kills the pickup and changes TMainForm.
 */
#include "world/Pickups.h"

#include "app/MainForm.h"
#include "world/Car.h"
#include "world/Cockpit.h"
#include "world/Weapons.h"

namespace kp {

TPickupSprite::TPickupSprite(SpriteEngine& engine, const char* image) : TImageSprite(engine) {
    UseImage(image);
    X = 800;
    Y = -40;
    SetZ(2);
    Animate(true, 0.2);
}

void TPickupSprite::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    // Hits are tested before this tick's move.
    CheckHits();
    if (MainForm->GameRunning) {
        X -= MainForm->Speed;
        Y += 2.5;
    }
    // It comes to rest on the sea floor and lies there until collected or
    // carried into the abyss.
    if (Y > 520) Y = 520;
}

void TPickupSprite::OnHit(Sprite& other) {
    if (dynamic_cast<TCarSprite*>(&other)) Collect();
}

void TLiveSprite::Collect() {
    TMainForm& f = *MainForm;
    f.PlaySound("live");
    Kill();
    f.Lives += 1;
    f.Score += 1;
}

void TGunsSprite::Collect() {
    TMainForm& f = *MainForm;
    f.PlaySound("bell");
    Kill();
    f.GunsMounted = true;
    f.Score += 1;
    new TGunsCar(Engine());
    // An indicator is added only when there was no ammo, so a second gun pickup only adds five
    // rounds.
    if (f.GunsAmmo <= 0) new TIndexGuns(Engine());
    f.GunsAmmo += 5;
}

void TShitSprite::Collect() {
    TMainForm& f = *MainForm;
    f.PlaySound("bell");
    Kill();
    f.ShieldOn = true;
    f.Score += 1;
    new TShitCar(Engine());
    // A running timer means an indicator already exists.
    if (!f.Timer_Nitro.Enabled()) new TIndexShit(Engine());
    // Collecting again restarts the five-second countdown.
    f.ShieldSeconds = 0;
    f.Timer_Nitro.SetEnabled(true);  // a running timer keeps its period
}

void TBonusSprite::Collect() {
    TMainForm& f = *MainForm;
    f.PlaySound("beep");
    Kill();
    f.Score += 20;
}

}  // namespace kp
