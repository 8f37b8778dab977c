/*
 * Holds the seabed scenery and hazards and the invisible catchers at the left edge. Rocks,
 * seaweed, mines, big rocks and snails drift left at a fraction of Speed, while crabs walk right.
 * The ring sinks from the top; when the submarine touches it, it blows up or hides every fish and
 * mine. Tcr_prSprite kills whatever touches it. TPropast is the abyss: it replaces fish that reach
 * it and swallows the submarine. TMarker sets RowMarkerHit when an easy fish crosses it, and
 * TPropast reads that flag to bring the next easy row.
 */
#include "enemies/SeaFloor.h"

#include "app/MainForm.h"
#include "enemies/Fish.h"
#include "world/Car.h"
#include "world/Cockpit.h"
#include "world/Weapons.h"

namespace kp {

TRocksMassovka::TRocksMassovka(SpriteEngine& engine) : TImageSprite(engine) {
    Randomize();
    // A nonzero draw gives a rock at z 1; a draw of 0 gives animated seaweed in front at z 6.
    if (Random(4) != 0) {
        static const char* const kRocks[4] = {"rock1", "rock2", "rock3", "rock4"};
        UseImage(kRocks[Random(4)]);
        X = 1000;
        Y = 560 + Random(20);
        SetZ(1);
    } else {
        UseImage("vodorosl");
        X = 1000;
        Y = 495;
        SetZ(6);
        Animate(true, 1.0 / 15);
    }
}

void TRocksMassovka::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    // Speed 8 moves about 6.15 a tick, slower than the sea's own scroll.
    if (MainForm->GameRunning) X -= MainForm->Speed / 1.3;
}

TMina::TMina(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("mina");
    X = 820;
    Y = 540 + Random(10);
    SetZ(2);
    Animate(true, 0);  // lies still until the submarine comes near
}

void TMina::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    const TMainForm& f = *MainForm;
    if (f.GameRunning) {
        // More than 400 to the right of the submarine it only drifts. Nearer, it animates and
        // rises about 3.5 a tick with a ±0.2 draw, and it is killed once above Y 0.
        if (X - f.CarX > 400) {
            X -= f.Speed / 1.3;
        } else {
            FrameSpeed = 0.1;
            X = X - f.Speed / 1.3 - 0.2;
            const int r = Random(3);
            Y = Y - 3.5 + 0.2 * (1 - r);
        }
    }
    if (Y < 0) Kill();
}

TBigRock::TBigRock(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("BigRock");
    X = 810;
    Y = 450 + Random(60);
    SetZ(3);
}

void TBigRock::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    if (MainForm->GameRunning) X -= MainForm->Speed / 1.3;
    if (X < -200) Kill();
}

TCrab::TCrab(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("Crab");
    X = -30;
    Y = 545 + Random(15);
    SetZ(3);
    Animate(true, 0.125);
}

void TCrab::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    // Walks to the right, against the sea.
    if (MainForm->GameRunning) X += MainForm->Speed / 150.0 + 0.4;
    if (X > 810) Kill();
}

TUlitka::TUlitka(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("Ulitka");
    X = 810;
    Y = 550 + Random(10);
    SetZ(3);
    Animate(true, 0.1);
}

void TUlitka::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    if (MainForm->GameRunning) X -= 1 + MainForm->Speed / 1.5;
    if (X < -200) Kill();
}

TKrugSprite::TKrugSprite(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("Krug");
    X = 800;
    Y = -80;
    SetZ(2);
}

void TKrugSprite::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    CheckHits();
    if (MainForm->GameRunning) {
        X -= MainForm->Speed / 1.5;
        Y += 1.5;
    }
    // Sinks 1.5 a tick from -80 and then rests at 480.
    if (Y > 480) Y = 480;
}

void TKrugSprite::OnHit(Sprite& other) {
    // Shield and invulnerability do not matter: the ring reacts, not the submarine.
    if (!dynamic_cast<TCarSprite*>(&other)) return;
    TMainForm& f = *MainForm;
    f.PlaySound("krug");
    f.PlaySound("boom");
    Kill();
    f.Score += 50;
    SpriteEngine& e = Engine();
    const int count = e.Count();  // replacements made below are not visited
    for (int i = 0; i < count; ++i) {
        Sprite* s = e.At(i);
        if (dynamic_cast<TEasyFish*>(s)) {
            // Hidden, not killed: it still swims, collides and renews its row.
            new TBoomSprite(e, s->X, s->Y);
            s->Visible = false;
        } else if (dynamic_cast<TPilaFish*>(s)) {
            // The replacement enters further right: X 860 + 700 = 1560, while the shark's enters
            // at 1160.
            f.CreatePilaFish(700);
            new TBoomSprite(e, s->X, s->Y);
            s->Kill();
        } else if (dynamic_cast<TSharkFish*>(s)) {
            f.CreateSharkFish(300);
            new TBoomSprite(e, s->X, s->Y);
            s->Kill();
        } else if (dynamic_cast<TSkatFish*>(s)) {
            f.CreateSkatFish(700);
            new TBoomSprite(e, s->X, s->Y);
            s->Kill();
        } else if (dynamic_cast<TKonekFish*>(s)) {
            f.CreateKonekFish(700);
            new TBoomSprite(e, s->X, s->Y);
            s->Kill();
        } else if (dynamic_cast<TMina*>(s)) {
            new TBoomSprite(e, s->X, s->Y);
            s->Kill();
        }
    }
}

Tcr_prSprite::Tcr_prSprite(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("cr_pr");
    // Height is set after UseImage, so it replaces the picture's height.
    Height = 50;
    // Sits off the left edge, where any sprite reaching it is killed by OnHit.
    X = -300;
    Y = 0;
    SetZ(2);
    Animate(false, 0);
}

void Tcr_prSprite::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    CheckHits();
}

void Tcr_prSprite::OnHit(Sprite& other) { other.Kill(); }

TPropast::TPropast(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("propast");
    X = -200;
    Y = 0;
    SetZ(1);
}

void TPropast::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    CheckHits();
}

void TPropast::OnHit(Sprite& other) {
    TMainForm& f = *MainForm;
    // Explosions and indicator sprites pass untouched, and nothing is caught once the submarine
    // has fallen in.
    if (dynamic_cast<TBoomSprite*>(&other) || dynamic_cast<TIndexGuns*>(&other) ||
        dynamic_cast<TIndexShit*>(&other) || f.CarInAbyss)
        return;
    Randomize();
    // Without the flag an easy fish is only killed below and not replaced; only the first one
    // after the marker brings a new row.
    if (dynamic_cast<TEasyFish*>(&other) && f.RowMarkerHit) {
        // The first fish of a row that passed the marker brings the next row.
        f.CreateEasyFishRow(0);
        f.RowMarkerHit = false;
        other.Kill();
    }
    if (dynamic_cast<TPilaFish*>(&other)) {
        f.CreatePilaFish(0);
        other.Kill();
    } else if (dynamic_cast<TSkatFish*>(&other)) {
        f.CreateSkatFish(0);
        other.Kill();
    } else if (dynamic_cast<TSharkFish*>(&other)) {
        f.CreateSharkFish(0);
        other.Kill();
    } else if (dynamic_cast<TKonekFish*>(&other)) {
        f.CreateKonekFish(0);
        other.Kill();
    }
    if (dynamic_cast<TCarSprite*>(&other)) {
        // The wreck is hidden and sinks; the game cannot be won from here.
        f.PlaySound("boom");
        new TBoomSprite(Engine(), f.CarX, f.CarY);
        // Negative Speed keeps back1 playing and makes Distance shrink.
        f.Speed = -1;
        other.Visible = false;
        f.CarInAbyss = true;
    } else {
        Randomize();
        other.Kill();
    }
}

TMarker::TMarker(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("cr_pr");
    // Fixed at X 280, so every easy fish crossing it sets RowMarkerHit.
    X = 280;
    Y = 0;
    SetZ(1);
}

void TMarker::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    CheckHits();
}

void TMarker::OnHit(Sprite& other) {
    if (dynamic_cast<TEasyFish*>(&other)) MainForm->RowMarkerHit = true;
}

}  // namespace kp
