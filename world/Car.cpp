/*
 * Moves the submarine once per tick from the shared TMainForm state, applies collisions, and ends
 * a life in TMainForm::ByeByeMyCar. Advance reads Keys, Speed and the timers, clamps the position
 * and publishes CarX, CarY and CarZ for the sprites that follow the submarine. OnHit picks damage
 * and speed loss by the type of the other sprite and calls ByeByeMyCar once Health is 0 or below.
 * ByeByeMyCar either marks the game over or kills every sprite and rebuilds the scene for the next
 * life.
 */
#include "world/Car.h"

#include "app/MainForm.h"
#include "enemies/Boss.h"
#include "enemies/Fish.h"
#include "enemies/SeaFloor.h"
#include "world/Backgrounds.h"
#include "world/Cockpit.h"
#include "world/Weapons.h"

namespace kp {

namespace {

constexpr double kStartHeights[4] = {70, 180, 290, 400};

}  // namespace

TCarSprite::TCarSprite(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("All_car");
    X = 20;
    // Random(4) indexes the four start heights, so it must return 0 to 3.
    Y = kStartHeights[Random(4)];
    SetZ(2);
    Animate(true, 0.2);
}

void TCarSprite::SteerOnOpenSea(const Directions& keys) {
    TMainForm& f = *MainForm;
    // Vertical steering gets faster with speed: at Speed 10, down moves 2.2 px a tick and up moves
    // 2.0. While stalled, neither works.
    if (keys.down && !f.Stalled) Y = Y + 1.2 + f.Speed / 10.0;
    if (keys.up && !f.Stalled) Y = Y - 1.0 - f.Speed / 10.0;
    if (keys.right) {
        f.SlowDownStep = 0;
        if (f.Stalled) {
            f.Stalled = false;
            // Setting the timer above AccelDelay lets the check below add speed on this same tick.
            f.SpeedTimer = f.AccelDelay + 5;
        }
        // Speed rises one unit every AccelDelay+2 ticks: with AccelDelay 3 the timer counts 0 to 4
        // over four ticks and the fifth tick adds speed. Coasting in Advance uses the same timer.
        if (f.SpeedTimer > f.AccelDelay) {
            f.Speed += 1;
            f.SpeedTimer = 0;
        } else {
            f.SpeedTimer += 1;
        }
    }
    if (keys.left) {
        // Single precision on purpose: ten steps of 0.1f just pass 1.0.
        f.SlowDownStep += 0.1f;
        if (f.SlowDownStep >= 1.0f) {
            f.SlowDownStep = 0;
            f.Speed -= 1;
        }
        // The loss happens every tenth tick of held left, and Speed is kept from going below 0.
        if (f.Speed < 0) f.Speed = 0;
    }
}

void TCarSprite::SteerInBossFight(const Directions& keys) {
    // In a boss fight the keys move the submarine itself. Advance pins Speed to 1 there, so the
    // last line adds a drift of 1 px a tick to the right.
    if (keys.right) X += 2.0;
    if (keys.left) X -= 2.8;
    if (keys.up) Y -= 2.8;
    if (keys.down) Y += 2.2;
    X += MainForm->Speed;
}

void TCarSprite::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    TMainForm& f = *MainForm;
    // This comes before the pause check, so Speed is 1 even while paused.
    if (f.BossActive) f.Speed = 1;
    if (f.Paused) return;
    if (f.CarInAbyss) {
        // The abyss set Speed to -1: the hidden wreck sinks a pixel a tick.
        Y -= f.Speed;
        f.CarY = Y;
        return;
    }
    // Speeding above 2 ends invulnerability early and leaves the submarine drawn.
    if (f.Speed > 2) {
        f.Invulnerable = false;
        Visible = true;
    }
    if (f.Invulnerable) {
        // While invulnerable, visibility flips every 20 ticks: the timer goes from 1 to 21 before
        // each flip.
        f.BlinkTimer += 1;
        if (f.BlinkTimer > 20) {
            Visible = !Visible;
            f.BlinkTimer = 1;
        }
    }
    if (!f.GameRunning) return;
    if (f.Health < 0) f.Health = 0;

    const Directions keys = f.Keys;
    if (!f.BossActive) SteerOnOpenSea(keys);
    // With neither key held, Speed falls by one every 32 ticks: the timer counts 0 to 31 and then
    // drops a unit.
    if (!keys.right && !keys.left) {
        // Coasting, in boss fights too.
        if (f.Speed > 0) {
            if (f.SpeedTimer > 30) {
                f.Speed -= 1;
                f.SpeedTimer = 0;
            } else {
                f.SpeedTimer += 1;
            }
        }
        if (f.Speed == 0 && X > 20) {
            // Stopped right of the edge: creep back while the sea keeps moving.
            X -= 1;
            f.Speed = 1;
            // Stalled blocks vertical steering until right is pressed or the submarine reaches the
            // floor at Y 520.
            f.Stalled = true;
            f.SpeedTimer = f.AccelDelay + 5;
        }
    }
    // Without up or down held, the submarine sinks 0.4 px a tick.
    if (!keys.up && !keys.down) Y += 0.4;
    if (f.BossActive) SteerInBossFight(keys);

    if (X < 20) X = 20;
    if (X > 780) X = 780;
    if (Y > 520) {
        Y = 520;
        f.Stalled = false;
    }
    if (Y < 70) Y = 70;
    // In a boss fight the submarine stays at X 680 or less, left of the screen-wide limit of 780.
    if (f.BossActive && X > 680) X = 680;
    if (f.Speed > f.MaxSpeed) f.Speed = f.MaxSpeed;

    f.CarX = X;
    f.CarY = Y;
    f.CarZ = Z();
    // Faster travel plays the animation faster: Speed 0 gives 1/7, Speed 5 rounds 2.5 down to 2
    // for 1/5, Speed 6 gives 1/4.
    FrameSpeed = 1.0 / (7 - RoundHalfEven(f.Speed / 2.0));
    // Collisions are tested at the clamped position just published.
    CheckHits();
}

void TCarSprite::OnHit(Sprite& other) {
    TMainForm& f = *MainForm;
    // An active shield ignores every hit, with no damage and no loss of speed.
    if (f.ShieldOn) return;
    const int speed = f.Speed;  // damage is taken from the speed before the loss
    int damage = 0;
    bool losesSpeed = true;
    if (dynamic_cast<TMina*>(&other)) {
        other.Kill();
        new TBoomSprite(Engine(), X + 10, Y - 30);
        damage = 25;
    } else if (dynamic_cast<TBigRock*>(&other)) {
        other.Y += 70;
        other.X += 10;
        damage = 20;
    } else if (dynamic_cast<TMolniaSkata*>(&other)) {
        other.Kill();
        f.PlaySound("bossMove");
        damage = 10;
        losesSpeed = false;
    } else if (dynamic_cast<TSharkFish*>(&other)) {
        other.Collides = false;
        // Faster collisions hurt more: at Speed 5 a shark deals 20, the fish below deal 15 and an
        // easy fish deals 10.
        damage = 5 + 3 * speed;
    } else if (dynamic_cast<TPilaFish*>(&other) || dynamic_cast<TKonekFish*>(&other) ||
               dynamic_cast<TSkatFish*>(&other)) {
        other.Collides = false;
        damage = 5 + 2 * speed;
    } else if (dynamic_cast<TEasyFish*>(&other)) {
        // Only the fish of a row that has passed the marker bite.
        if (!other.Visible || !f.RowMarkerHit) return;
        // Each biting row lays out the next one 200 px ahead and clears the marker flag, so the
        // rest of this row passes harmlessly.
        f.CreateEasyFishRow(RoundHalfEven(X) + 200);
        f.RowMarkerHit = false;
        other.Collides = false;
        other.X += 20;
        damage = 5 + speed;
    } else {
        return;
    }
    // Invulnerability spares health but not speed.
    if (!f.Invulnerable) f.Health -= damage;
    if (losesSpeed) {
        f.Speed -= 2;
        if (f.Speed < 0) f.Speed = 0;
    }
    // Health of exactly 0 already ends the life.
    if (f.Health > 0) {
        f.PlaySound("boom_stena");
    } else {
        new TBoomSprite(Engine(), X + 10, Y - 30);
        f.PlaySound("boom");
        f.ByeByeMyCar();
    }
}

void TMainForm::ByeByeMyCar() {
    GameRunning = false;
    Lives -= 1;
    Health = 100;
    GunsMounted = false;
    BulletInFlight = false;
    GunsAmmo = 0;
    Speed = 0;
    Timer_Nitro.SetEnabled(false);
    ShieldSeconds = 0;
    ShieldOn = false;
    if (Lives <= 0) {
        // The world stays as it is; this tick's GameTick leaves for game over.
        GameOver = true;
        return;
    }
    // Every sprite is killed, the submarine included, before the scene is rebuilt.
    for (int i = 0; i < SpriteEngine_.Count(); ++i) SpriteEngine_.At(i)->Kill();
    SpriteEngine& e = SpriteEngine_;
    new TScrollBackground(e);
    new TScrollBackground2(e);
    new TCarSprite(e);
    new Tcr_prSprite(e);
    new TMarker(e);
    new TPropast(e);
    if (BossActive)
        new TBoss(e);  // keeps the health the fight had reached
    else
        Invulnerable = true;
    PopulateLevel();
    new TPanel(e);
    new THelthLine(e);
    new TIndexRadar(e);
    new TIndexRadarPixel(e);
    GameRunning = true;
}

}  // namespace kp
