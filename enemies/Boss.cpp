/*
 * Implements the end-of-level sea monster. The constructor sets BossActive and Pace and adds a
 * boss health line; each Advance checks hits, ends the fight when BossHealth reaches zero, draws
 * for a phase change and then moves. Phase is a small state machine. It enters from the right,
 * bobs between Y 65 and 450, and on some draws charges left and returns. Past level 5 it can also
 * follow the submarine's Y. Bullets lower BossHealth, and ramming the unshielded submarine costs
 * it 25 health.
 */
#include "enemies/Boss.h"

#include <algorithm>

#include "app/MainForm.h"
#include "world/Car.h"
#include "world/Cockpit.h"
#include "world/Weapons.h"

namespace kp {

TBoss::TBoss(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("boss");
    MainForm->BossActive = true;
    X = 800;
    Y = 240;
    SetZ(2);
    Phase = Entering;
    // Level 3 gives RoundHalfEven(1.2) + 2 = 3; level 15 gives 6 + 2 = 8.
    Pace = RoundHalfEven(MainForm->Level / 2.5) + 2;
    Animate(true, 1.0 / 15);
    // BossHealth is not set here: a boss rebuilt after a lost submarine
    // carries on with the health the fight had reached.
    new TBossHelthLine(engine);
}

void TBoss::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    CheckHits();
    TMainForm& f = *MainForm;
    // BossActive must be cleared before NextLevel, which returns at once while a boss is active.
    if (f.BossHealth <= 0) {
        f.BossActive = false;
        f.NextLevel();
        Kill();
        return;
    }
    // Paused or level intro: no draw and no movement.
    if (!f.GameRunning) return;
    Randomize();
    // Later levels shrink the range: level 9 gives 170 - RoundHalfEven(4.5) = 166.
    const int d = Random(170 - RoundHalfEven(f.Level / 2.0));
    if (d == 12 && f.Level > 5 && (Phase == Rising || Phase == Sinking)) Phase = Tracking;
    if (d == 23 && (Phase == Rising || Phase == Sinking || Phase == Tracking)) {
        f.PlaySound("bossMove");
        Phase = Charging;
    }
    Move();
}

void TBoss::Move() {
    const TMainForm& f = *MainForm;
    switch (Phase) {
        case Entering:
            // The only phase that drifts with the sea.
            X = X - f.Speed - Pace / 10.0;
            if (X < 600) Phase = Rising;
            break;
        case Rising:
            Y -= Pace / 4.0;
            if (Y < 65) Phase = Sinking;
            break;
        case Sinking:
            Y += Pace / 4.0;
            if (Y > 450) Phase = Rising;
            break;
        case Charging:
            X -= Pace;
            if (X < 80) Phase = Returning;
            break;
        case Returning:
            X += Pace;
            // 1 + Random(2) resumes bobbing as Rising (1) or Sinking (2).
            if (X > 600) Phase = 1 + Random(2);
            break;
        case Tracking:
            // Closes 1/90 of the vertical gap a tick: Y 300 with CarY 210 gives 299.
            Y = Y - (Y - f.CarY) / 90;
            Y = std::clamp(Y, 65.0, 450.0);
            break;
        default:
            break;
    }
}

void TBoss::OnHit(Sprite& other) {
    TMainForm& f = *MainForm;
    if (dynamic_cast<TBuletSprite*>(&other)) {
        new TBoomSprite(Engine(), X + 60, Y + 50);
        f.PlaySound("boom");
        other.Kill();
        // The bullet is gone, so the flag is cleared with its Kill.
        f.BulletInFlight = false;
        f.Score += 10;
        // Later bosses take more hits: 12 a bullet at level 3, never below 3.
        f.BossHealth -= 3 + std::max(0, 10 - RoundHalfEven(f.Level / 3.0));
    } else if (dynamic_cast<TCarSprite*>(&other) && !f.ShieldOn) {
        new TBoomSprite(Engine(), other.X, other.Y);
        // A small push to the right on impact.
        X += 5;
        if (!f.Invulnerable) f.Health -= 25;
        if (f.Health > 0) {
            f.PlaySound("boom_stena");
        } else {
            f.PlaySound("boom");
            f.ByeByeMyCar();
        }
        Phase = Returning;  // backs off to the right
    }
}

}  // namespace kp
