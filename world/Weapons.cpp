/*
 * Gives the bullet, the explosion and the gun and shield drawn on the submarine, plus TMainForm's
 * Fire and shield timer. BulletInFlight allows one bullet at a time: firing sets it, and the
 * bullet clears it when it hits or leaves the screen. The gun and shield sprites copy CarX and
 * CarY every tick and kill themselves when GunsMounted or ShieldOn is cleared.
 */
#include "world/Weapons.h"

#include "app/MainForm.h"
#include "enemies/Fish.h"
#include "enemies/SeaFloor.h"

namespace kp {

TBuletSprite::TBuletSprite(SpriteEngine& engine) : TImageSprite(engine) {
    TMainForm& f = *MainForm;
    // Fire tests this flag, so no second bullet can be fired until it is cleared.
    f.BulletInFlight = true;
    f.PlaySound("bulet");
    UseImage("bulet");
    X = f.CarX + 47;
    Y = f.CarY + 20;
    SetZ(f.CarZ);
    Animate(true, 0.015);
    // Each shot scores 1 point.
    f.Score += 1;
}

void TBuletSprite::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    TMainForm& f = *MainForm;
    CheckHits();  // at the position before the move
    // Past the right edge the bullet is killed and the gun is free again.
    if (X > 800) {
        Kill();
        f.BulletInFlight = false;
    }
    // It moves 20 px a tick, only while the game runs.
    if (f.GameRunning) X += 20;
}

void TBuletSprite::OnHit(Sprite& other) {
    TMainForm& f = *MainForm;
    int points = 0;
    if (dynamic_cast<TEasyFish*>(&other)) {
        other.Collides = false;
        // Points grow with the target: easy fish 5, pila and konek fish 10, shark 15, skat 20.
        other.X += 30;
        points = 5;
    } else if (dynamic_cast<TPilaFish*>(&other) || dynamic_cast<TKonekFish*>(&other)) {
        other.Collides = false;
        points = 10;
    } else if (dynamic_cast<TSharkFish*>(&other)) {
        other.Collides = false;
        points = 15;
    } else if (dynamic_cast<TSkatFish*>(&other)) {
        other.Collides = false;
        points = 20;
    } else if (dynamic_cast<TMina*>(&other)) {
        // A disarmed mine keeps rising, and the bullet flies on through it.
        other.Collides = false;
        f.PlaySound("boom");
        f.BulletInFlight = false;
        f.Score += 20;
        return;
    } else {
        return;
    }
    // The explosion appears at the target; the bullet is killed and the gun is free again.
    new TBoomSprite(Engine(), other.X, other.Y);
    f.PlaySound("boom");
    Kill();
    f.BulletInFlight = false;
    f.Score += points;
}

TBoomSprite::TBoomSprite(SpriteEngine& engine, double x, double y) : TImageSprite(engine) {
    UseImage("boom");
    Animate(false, 0.125);
    X = x + 10;
    Y = y;
    SetZ(2);
}

void TBoomSprite::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    // The explosion drifts with the sea and is killed once left of X -50.
    if (MainForm->GameRunning) X -= MainForm->Speed;
    if (X < -50) Kill();
}

TGunsCar::TGunsCar(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("GunsOnSubmarine");
    X = MainForm->CarX + 49;
    Y = MainForm->CarY + 18;
    SetZ(3);
}

void TGunsCar::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    // The gun follows the submarine every tick, at the same offset as at creation.
    X = MainForm->CarX + 49;
    Y = MainForm->CarY + 18;
    if (!MainForm->GunsMounted) Kill();
}

TShitCar::TShitCar(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("shitOnSubmarine");
    X = MainForm->CarX - 2;
    Y = MainForm->CarY - 5;
    SetZ(2);
}

void TShitCar::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    X = MainForm->CarX - 2;
    Y = MainForm->CarY - 5;
    if (!MainForm->ShieldOn) Kill();
}

void TMainForm::Fire() {
    if (!GameRunning || !GunsMounted || BulletInFlight) return;
    new TBuletSprite(SpriteEngine_);
    GunsAmmo -= 1;
    // The last shot dismounts the gun, and its indicator then kills itself.
    if (GunsAmmo == 0) GunsMounted = false;
}

void TMainForm::Timer_NitroTimer() {
    // Wall-clock seconds: the shield also runs out during a pause.
    ShieldSeconds += 1;
    // Five calls turn the shield off; the next shield pickup restarts the count from zero.
    if (ShieldSeconds >= 5) {
        Timer_Nitro.SetEnabled(false);
        ShieldSeconds = 0;
        ShieldOn = false;
    }
}

}  // namespace kp
