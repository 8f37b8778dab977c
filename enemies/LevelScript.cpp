// The game screen: starting a game, the per-tick work with its spawn draws,
// the change of level, and leaving.
#include <string>

#include "app/MainForm.h"
#include "enemies/Boss.h"
#include "enemies/SeaFloor.h"
#include "platform/KeyCodes.h"
#include "world/Pickups.h"

namespace kp {

namespace {

constexpr Rgb kTeal{0, 128, 128};
constexpr Rgb kNavy{0, 0, 128};
constexpr Rgb kBlack{0, 0, 0};

}  // namespace

void TMainForm::StartGame() {
    // Each game's randomness starts from a clock of its own, so that nothing
    // from before the game (how long the menus took) steers its draws.
    Clock.Restart(Host().ClockSeed());
    Randomize();
    for (int i = 0; i < SpriteEngine_.Count(); ++i) SpriteEngine_.At(i)->Kill();
    Host().SetCursor(Cursor::None);
    TypeDelay = 0;
    CaretBlink = 0;
    BossActive = false;
    PlayMusic("2");
    LoadGameGraphics();
    Speed = 0;
    Lives = 3;
    Score = 0;
    MaxSpeed = 8;
    AccelDelay = 30;
    BlinkTimer = 0;
    Health = 100;
    CarInAbyss = false;
    Distance = 0;
    LevelLength = 7000;
    GunsMounted = false;
    GunsAmmo = 0;
    Level = 0;
    Invulnerable = true;
    RowMarkerHit = false;
    NextLevel();
}

void TMainForm::LeaveGame() {
    SpriteEngine_.ClearAll();
    RestartMenuMusic = true;
    StopSound("all");
    LoadMenuGraphics();
}

void TMainForm::NextLevel() {
    if (BossActive) return;
    Level += 1;
    Lives += 1;  // the rebuild below takes it back: a new level costs no life
    ByeByeMyCar();
    Distance = 0;
    if (Level != 1) {
        PlaySound("viva");
        // Taken after the rebuild: GunsAmmo is 0 and Health 100 by now, and
        // LevelLength is still that of the level just finished.
        Score += RoundHalfEven(LevelLength / 1000.0) + GunsAmmo + Lives + RoundHalfEven(Health / 3.0) + Level;
        LevelLength += 700;
    }
    Timer_Level.SetEnabled(true);
}

void TMainForm::Timer_LevelTimer() {
    GameRunning = true;
    Timer_Level.SetEnabled(false);
}

void TMainForm::PopulateLevel() {
    switch (Level) {
        case 1: CreateEasyFishRow(0); break;
        case 2: CreateEasyFishRow(0); CreatePilaFish(40); break;
        case 3: CreatePilaFish(0); CreateKonekFish(0); break;
        case 4: CreateEasyFishRow(0); CreateSharkFish(20); break;
        case 5: CreatePilaFish(0); CreateSharkFish(0); break;
        case 6: CreateKonekFish(0); CreateSharkFish(0); break;
        case 7: CreatePilaFish(0); CreateSkatFish(0); break;
        case 8: CreateSkatFish(0); CreateSharkFish(0); break;
        case 9: CreateKonekFish(0); CreateSkatFish(0); break;
        case 10: CreatePilaFish(0); CreateEasyFishRow(20); CreateKonekFish(0); break;
        case 11: CreateSharkFish(0); CreateSkatFish(0); break;
        case 12: CreatePilaFish(0); CreateSharkFish(0); CreateSkatFish(80); break;
        case 13: CreateEasyFishRow(20); CreateKonekFish(0); CreateSkatFish(80); break;
        case 14: CreateEasyFishRow(20); CreateSharkFish(0); CreateSkatFish(80); break;
        case 15: CreateKonekFish(0); CreateSharkFish(0); CreateSkatFish(80); break;
        case 16: CreateEasyFishRow(20); CreatePilaFish(0); CreateKonekFish(0); CreateSkatFish(80); break;
        case 17: CreateSkatFish(0); CreateSkatFish(490); break;
        case 18: CreatePilaFish(0); CreateKonekFish(0); CreateSkatFish(0); break;
        case 19: CreateSharkFish(0); CreateSharkFish(500); CreateSkatFish(0); break;
        case 20: CreateEasyFishRow(20); CreateSharkFish(0); CreateSharkFish(500); CreateSkatFish(0); break;
        default: {
            // Past the scripted levels the set is drawn anew with every rebuild.
            Randomize();
            if (Random(2) == 1) {
                const int offset = Random(100);
                CreateEasyFishRow(offset);
            }
            const int count = Random(RoundHalfEven(Level / 4.3)) + 1;
            for (int i = 0; i < count; ++i) {
                const int kind = Random(4);
                const int offset = Random(100);
                switch (kind) {
                    case 0: CreatePilaFish(offset); break;
                    case 1: CreateSharkFish(offset); break;
                    case 2: CreateSkatFish(offset); break;
                    default: CreateKonekFish(offset); break;
                }
            }
            break;
        }
    }
}

void TMainForm::GameTick() {
    bool leftForGameOver = false;
    if (GameOver) {
        GotoScreen(8);
        leftForGameOver = true;
    }
    // The end of the level. Not once the game is over: the world is gone
    // and the menu pictures are loaded, so a boss could not even be drawn.
    if (!leftForGameOver && Distance >= LevelLength && !BossActive && Health > 0) {
        if (Level % 3 != 0) {
            NextLevel();
        } else {
            new TBoss(SpriteEngine_);
            BossHealth = 100;
        }
    }
    // Requested every tick; each request restarts the sound.
    if (Speed > 0) PlaySound("back1");
    if (Speed > 3) PlaySound("forward1");
    if (Speed < 0) PlaySound("back1");

    SpriteEngine_.DrawAll(Canvas());
    SpriteEngine_.RemoveDead();

    Randomize();
    if (GameRunning && Speed != 0) {
        SpriteEngine& e = SpriteEngine_;
        if (Random(170) == 5) {
            const int c = Random(101);
            if (c <= 4)
                new TLiveSprite(e);
            else if (c <= 20)
                new TGunsSprite(e);
            else if (c <= 30)
                new TShitSprite(e);
            else if (c <= 70 || !BossActive)
                new TBonusSprite(e);
            else
                new TGunsSprite(e);  // the boss fight hands out guns instead of points
        }
        if (Random(170) == 15) new TRocksMassovka(e);
        if (Level > 7 && Random(280) == 15) new TMina(e);
        if (Level > 3 && Random(280) == 25) new TBigRock(e);
        if (Level > 2 && Random(1500) == 113 && !BossActive) new TKrugSprite(e);
        if (Random(1600) == 2) new TCrab(e);
        if (Random(1550) == 1) new TUlitka(e);
    }
    if (GameRunning) Distance += Speed;

    DrawText(std::to_string(Score), 16, kTeal, 260, 19);
    DrawText(std::to_string(Speed * 10), 16, kTeal, 471, 19);
    DrawText(std::to_string(Lives), 16, kTeal, 74, 31);
    DrawText(std::to_string(Level), 16, kTeal, 688, 19);
    if (GunsMounted) DrawText(std::to_string(GunsAmmo), 16, kNavy, 775, GunsIndicatorY + 7);
    if (ShieldOn) DrawText(std::to_string(5 - ShieldSeconds), 16, kNavy, 775, ShieldIndicatorY + 7);
    if (Paused && !GameMainExit) DrawText("PAUSE", 30, kBlack, 335, 270);
    if (Timer_Level.Enabled() && !Paused && !GameMainExit) DrawText("Level " + std::to_string(Level), 30, kBlack, 320, 250);
}

void TMainForm::GameScreenKeyDown(int key, ShiftState shift) {
    if (key == vk::KeyP && !Timer_Level.Enabled() && !GameMainExit) {
        Paused = !Paused;
        GameRunning = !GameRunning;
        // The one-shot screen timer is inverted with the pause; on the game
        // screen its firing only switches it off again.
        Timer1.SetEnabled(!Timer1.Enabled());
    }
    if (shift.ctrl) Fire();
}

}  // namespace kp
