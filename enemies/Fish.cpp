/*
 * Gives five fish kinds that share one Advance and differ only in Swim. Advance runs the image
 * animation, reseeds for the easy fish, swims while the world runs, and ages. It also pins a hit
 * fish to the first frame of its hit picture and makes it collidable again past its left limit.
 * The MainForm Create functions place fish at the right edge with a random height and a caller's
 * offset. The skat's lightning flies left at a fixed speed.
 */
#include "enemies/Fish.h"

#include <cmath>

#include "app/MainForm.h"
#include "app/PortableMath.h"

namespace kp {

TFishSprite::TFishSprite(SpriteEngine& engine, int x, int y, const char* image, const char* hitImage,
                         double leftLimit)
    : TImageSprite(engine), hitImage_(hitImage), leftLimit_(leftLimit) {
    UseImage(image);
    X = x;
    Y = y;
    SetZ(2);
}

void TFishSprite::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    // Only TEasyFish reseeds here, before Swim makes its draws.
    if (ReseedsEachTick()) Randomize();
    if (MainForm->GameRunning) Swim(elapsedTicks);
    // Age also grows while paused; Swim reads it for wobble and speed-up.
    if (Ages()) Age += elapsedTicks;
    if (!Collides) {
        // Hit: the first frame of the hit picture from now on, even after the
        // fish turns collidable again past the left edge.
        if (!showsHit_) {
            UseImage(hitImage_);
            showsHit_ = true;
        }
        // Frame 0 is reset each tick so the hit picture never animates.
        FrameCount = 0;
    }
    // Past the left edge it collides again, so the abyss can catch it.
    if (X < leftLimit_) Collides = true;
}

TEasyFish::TEasyFish(SpriteEngine& engine, int x, int y)
    : TFishSprite(engine, x, y, "easyFish", "easyFish_s", -100) {
    Animate(true, 0.2);
}

void TEasyFish::Swim(int) {
    const TMainForm& f = *MainForm;
    const int lag = Random(2);
    // With Speed 4, lag 0 moves 4.5 and lag 1 moves 4.1.
    X -= f.Speed + 0.5 - 0.4 * lag;
    const int wobble = Random(3);
    // Age is an integer, so Age / 20 steps every 20 ticks; wobble 0, 1, 2 adds +0.25, 0, -0.25.
    Y += 2 * Cos(Age / 20) + 0.25 * (1 - wobble);
}

TPilaFish::TPilaFish(SpriteEngine& engine, int x, int y)
    : TFishSprite(engine, x, y, "pilaFish", "pilaFish_s", -100) {}

void TPilaFish::Swim(int elapsedTicks) {
    // Faster and faster as it ages.
    X -= MainForm->Speed + 1.5 * elapsedTicks + (Age / 16);
}

TKonekFish::TKonekFish(SpriteEngine& engine, int x, int y)
    : TFishSprite(engine, x, y, "Konek", "konekFish_s", -100) {
    Animate(true, 0.2);
}

// Speed 6 gives 6.5 a tick.
void TKonekFish::Swim(int) { X -= MainForm->Speed / 1.5 + 2.5; }

TSkatFish::TSkatFish(SpriteEngine& engine, int x, int y)
    : TFishSprite(engine, x, y, "skat", "skatFish_s", -100) {
    Animate(true, 0.0625);
}

void TSkatFish::Swim(int) {
    const TMainForm& f = *MainForm;
    X -= f.Speed + 1;
    // Besides the wave, it closes 1/85 of the gap to the submarine's Y.
    Y -= 3 * Cos(Age / 10) + (Y - f.CarY) / 85;
    // Only an unhit skat fires, 10 to its left.
    if (Random(220) == 17 && Collides) new TMolniaSkata(Engine(), RoundHalfEven(X) - 10, RoundHalfEven(Y));
}

TSharkFish::TSharkFish(SpriteEngine& engine, int x, int y)
    : TFishSprite(engine, x, y, "shark", "sharkFish_s", -120) {
    Animate(true, 0.04);
}

void TSharkFish::Swim(int) {
    const TMainForm& f = *MainForm;
    // Speed 8 gives 2.2 a tick; the shark closes 1/50 of the Y gap to the submarine.
    X -= 0.2 + f.Speed / 4.0;
    Y -= (Y - f.CarY) / 50;
}

TMolniaSkata::TMolniaSkata(SpriteEngine& engine, int x, int y) : TImageSprite(engine) {
    MainForm->PlaySound("bossMove");
    UseImage("molniaSkata");
    X = x;
    Y = y + 5;
    SetZ(4);
}

void TMolniaSkata::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    if (X < -10) Kill();
    // The check precedes the move, so it dies one tick after passing -10.
    if (MainForm->GameRunning) X -= 16;
}

void TMainForm::CreateEasyFishRow(int offset) {
    Randomize();
    // b lifts the whole row alike, so the row's shape is kept.
    const int b = Random(201);
    // A loose school of seven, created in this order.
    static constexpr int kRow[7][2] = {{860, 350}, {835, 370}, {800, 400}, {860, 410},
                                       {885, 385}, {840, 430}, {880, 440}};
    // Row Y values 350 to 440, minus b.
    for (const auto& p : kRow) new TEasyFish(SpriteEngine_, offset + p[0], p[1] - b);
}

void TMainForm::CreatePilaFish(int offset) {
    Randomize();
    const int r = Random(401);
    // Y lands between 100 and 500.
    new TPilaFish(SpriteEngine_, offset + 860, 500 - r);
}

void TMainForm::CreateKonekFish(int offset) {
    Randomize();
    const int r = Random(401);
    new TKonekFish(SpriteEngine_, offset + 860, 500 - r);
}

void TMainForm::CreateSharkFish(int offset) {
    Randomize();
    const int r = Random(401);
    new TSharkFish(SpriteEngine_, offset + 860, 500 - r);
}

void TMainForm::CreateSkatFish(int offset) {
    Randomize();
    const int r = Random(201);
    // Skat rows sit higher and further right: Y 200 to 400, X 900 plus offset.
    new TSkatFish(SpriteEngine_, offset + 900, 400 - r);
}

}  // namespace kp
