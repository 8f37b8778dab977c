/*
 * Builds the cockpit sprites on their fixed screen spots and updates them from TMainForm every
 * tick. The health bars take their widths from Health and BossHealth. The gun and shield
 * indicators kill themselves once their flag is cleared, so whoever sets the flag again must
 * create a new one. The radar pixel moves left as Distance approaches LevelLength.
 */
#include "world/Cockpit.h"

#include <cstdint>

#include "app/MainForm.h"

namespace kp {

namespace {

// The game's 32-bit integer arithmetic wraps rather than traps.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

TPanel::TPanel(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("panel");
    X = 0;
    Y = 0;
    SetZ(800);
}

THelthLine::THelthLine(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("helthLine");
    X = 72;
    Y = 9;
    SetZ(801);
}

void THelthLine::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    if (!MainForm->GameRunning) return;
    // One pixel of bar for each point of health: 100 at full.
    Width = MainForm->Health;
    Height = MainForm->BossActive ? 10 : 20;  // the boss's bar goes underneath
}

TBossHelthLine::TBossHelthLine(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("BossHelthLine");
    X = 72;
    Y = 19;
    SetZ(801);
    Width = MainForm->BossHealth;
    Height = 10;
}

void TBossHelthLine::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    if (MainForm->GameRunning) Width = MainForm->BossHealth;
    // The bar removes itself once the boss's health reaches 0.
    if (MainForm->BossHealth <= 0) Kill();
}

TIndexGuns::TIndexGuns(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("ind_guns");
    X = 725;
    Y = 440;
    SetZ(10);
    // The indicators store their rounded Y on TMainForm.
    MainForm->GunsIndicatorY = RoundHalfEven(Y);
}

void TIndexGuns::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    if (!MainForm->GunsMounted) Kill();
}

TIndexShit::TIndexShit(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("ind_shit");
    X = 725;
    Y = 390;
    SetZ(10);
    MainForm->ShieldIndicatorY = RoundHalfEven(Y);
}

void TIndexShit::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    if (!MainForm->ShieldOn) Kill();
}

TIndexRadar::TIndexRadar(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("radar");
    X = 690;
    Y = 490;
    SetZ(800);
    Animate(true, 0.1);
}

TIndexRadarPixel::TIndexRadarPixel(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("radar_pixel");
    const int level = MainForm->Level;
    // Three levels walk the pixel from the rim to the boss's lair in the
    // middle; the scope has room for 51 levels.
    if (level >= 1 && level <= 51) {
        static constexpr double kBase[3] = {744, 776, 760};
        // level % 3 picks the column: level 1 starts at 776, level 2 at 760, level 3 at 744.
        X = kBase[level % 3];
        Y = 539;
    } else {
        X = 0;
        Y = 0;
    }
    SetZ(801);
    BaseX = X;
}

void TIndexRadarPixel::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    const TMainForm& f = *MainForm;
    // Without a level length the pixel stays put, which also avoids dividing by zero.
    if (f.LevelLength == 0) return;
    const int32_t left = Wrap(static_cast<int64_t>(f.LevelLength) - f.Distance);
    // The pixel sits BaseX + 16 * left / LevelLength: with LevelLength 1000 and Distance 250 it is
    // 12 px right of BaseX, and it reaches BaseX when Distance equals LevelLength.
    X = BaseX + Wrap(16 * static_cast<int64_t>(left)) / static_cast<double>(f.LevelLength);
}

}  // namespace kp
