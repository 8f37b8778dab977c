/*
 * Carries out the main window's start-up, frame tick and screen switching. FormCreate sets up a
 * run and DXTimerTimer does one frame: it polls input, counts down the typing and caret delays,
 * dispatches on Screen to the splash, menu, game, help, options, high-score or game-over routine,
 * then flips the back buffer. GotoScreen runs the leaving step of the current screen before the
 * entering step of the new one, so sprites are cleared and settings saved between them. The global
 * MainForm points at the instance from construction until its destructor clears it.
 */
#include "app/MainForm.h"

#include <cmath>
#include <iostream>

#include "engine/ImageLibrary.h"
#include "scores/ScoreExchange.h"

namespace kp {

TMainForm* MainForm = nullptr;

const HighScoreTable DefaultHighScores = {{
    {"ANONYMOUS", 3000}, {"ANONYMOUS", 2500}, {"ANONYMOUS", 2000}, {"ANONYMOUS", 1500}, {"ANONYMOUS", 1000},
    {"ANONYMOUS", 500}, {"ANONYMOUS", 400}, {"ANONYMOUS", 300}, {"ANONYMOUS", 200}, {"ANONYMOUS", 100},
}};

// std::nearbyint follows the current rounding mode, which by default sends halves to the even
// neighbour.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

TMainForm::TMainForm(Platform& platform, std::string dataDir)
    : Timers(Clock), platform_(platform), dataDir_(std::move(dataDir)) {
    MainForm = this;
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer_Level.OnTimer = [this] { Timer_LevelTimer(); };
    Timer_Nitro.OnTimer = [this] { Timer_NitroTimer(); };
    Timers.Add(Timer1);
    Timers.Add(Timer_Level);
    Timers.Add(Timer_Nitro);
}

TMainForm::~TMainForm() {
    SpriteEngine_.ClearAll();
    // Clears the global only when it still points here.
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::ReportError(const std::string& text) {
    // The set remembers each text, so a repeated error is neither printed nor shown again.
    if (!reportedErrors_.insert(text).second) return;
    std::cerr << "kelpmoor-raid: " << text << "\n";
    platform_.ShowMessage(text);
}

std::string TMainForm::DataPath(const std::string& relative) const {
    // With dataDir_ "/opt/k", "Data/Sound.dxw" becomes "/opt/k/Data/Sound.dxw"; with no data
    // folder, the relative path is left to the current folder.
    return dataDir_.empty() ? relative : dataDir_ + "/" + relative;
}

void TMainForm::LoadMenuGraphics() { Images.LoadFromFile(DataPath("Data/GraphicsMenu.dxg")); }
void TMainForm::LoadGameGraphics() { Images.LoadFromFile(DataPath("Data/GraphicsMain.dxg")); }

void TMainForm::FormCreate() {
    FontName = "Arial";
    ResizePending = false;
    Clock.Restart(platform_.ClockSeed());
    Randomize();
    platform_.SetCursor(Cursor::None);
    LoadMenuGraphics();
    GameOver = false;
    Paused = false;
    GamegoEdit = GameMainExit = GameEnterName = GameSendResult = GameClearHighScore = GameFullScreen = false;
    GameSound = GameMusic = true;
    ResetHighScores();
    // LoadSettings comes before the comparison below, so GameFullScreen holds the saved mode.
    LoadSettings();
    if (StartFullScreen && *StartFullScreen != GameFullScreen) {
        const bool onFile = GameFullScreen;
        GameFullScreenClick();
        // Switching sets the flag, so the saved mode is put back into FullScreenOnFile, and the
        // file keeps what it said before this start.
        FullScreenOnFile = onFile;
    }
    GotoScreen(1);
}

void TMainForm::DXDrawInitializing() {
    // Full screen has no border; the window keeps its single fixed border.
    if (!SurfaceFullScreen) platform_.RestoreWindow();
}

void TMainForm::DXDrawInitialize() {
    platform_.RestoreWindow();
    DXTimerEnabled = true;
    std::string error;
    // A failed load of the sound file is shown to the player, and start-up goes on.
    if (!platform_.Sound().LoadWaves(DataPath("Data/Sound.dxw"), error)) platform_.ShowMessage(error);
}

void TMainForm::DXDrawFinalize() { DXTimerEnabled = false; }

void TMainForm::GotoScreen(uint8_t screen) {
    // Screen starts at 0, which has no leaving step, so the first call only enters.
    switch (Screen) {
        case 1: case 2: case 4: SpriteEngine_.ClearAll(); break;
        case 3: LeaveGame(); break;
        // The options and high-score screens save settings when left.
        case 5:
            SpriteEngine_.ClearAll();
            GamegoEdit = false;
            SaveSettings();
            break;
        case 6:
            SpriteEngine_.ClearAll();
            SaveSettings();
            break;
        case 8: GameOverLeave(); break;
        default: break;
    }
    Screen = screen;
    switch (Screen) {
        case 1: SplashEnter(); break;
        case 2: BuildMainMenu(); break;
        case 3: StartGame(); break;
        case 4: BuildHelpScreen(); break;
        case 5: BuildOptionsScreen(); break;
        case 6: BuildHighScoreScreen(); break;
        case 8: GameOverEnter(); break;
        default: break;
    }
    // Runs after every switch, whatever screen is entered.
    KeepQuestionsShown();
}

void TMainForm::DXTimerTimer(int elapsedTicks) {
    // When drawing is not possible, the whole tick is skipped, including input polling and music
    // upkeep.
    if (!platform_.CanDraw()) return;
    Keys = Pad.AddHeld(platform_.PollDirections());
    Pad.MovePointer(*this);
    if (TypeDelay != 0) --TypeDelay;
    if (CaretBlink != 0) --CaretBlink;
    CaretTick();
    if (ResizePending) {
        // FormResize only raises the flag; the check runs once here, on the next tick that can
        // draw.
        ResizePending = false;
        // A maximized window asks for full screen; full screen left by the
        // platform's own way (a browser's Escape) takes the game along.
        if (platform_.IsMaximized() || (GameFullScreen && !platform_.IsFullScreen())) GameFullScreenClick();
    }
    switch (Screen) {
        case 1: case 2: MenuTick(); break;
        case 3:
            // Only the game screen moves sprites by the elapsed ticks; the menu and game-over
            // screens move them by a fixed 16.
            SpriteEngine_.MoveAll(elapsedTicks);
            GameTick();
            break;
        case 4: DrawHelpScreen(); break;
        case 5: DrawOptionsScreen(); break;
        case 6: DrawHighScoreScreen(); break;
        case 8: GameOverTick(); break;
        default: break;
    }
    platform_.Flip();
    MusicUpkeep();
}

void TMainForm::MenuTick() {
    SpriteEngine_.MoveAll(16);
    SpriteEngine_.RemoveDead();
    SpriteEngine_.DrawAll(Canvas());
}

void TMainForm::Timer1Timer() {
    // Fires once per enabling.
    Timer1.SetEnabled(false);
    if (Screen == 1) {
        GotoScreen(2);
    } else if (Screen == 8) {
        platform_.SetCursor(Cursor::Arrow);
        // Rows run from 3000 down to 100, and the loop stops at the first row Score beats. A score
        // of 150 fails every row down to 200, beats 100, and opens name entry.
        for (const TLocal_HighScores& row : DefaultHighScores) {
            if (Score > row.score) {
                GameEnterNameClick();
                break;
            }
        }
    }
}

void TMainForm::SplashEnter() {
    RestartMenuMusic = false;
    PlayMusic("1");
    auto* background = new TBackgroundSprite(SpriteEngine_);
    background->SetMapSize(1, 1);
    background->Image = background->FindImage("mySplash_fon");
    background->Tiled = true;
    auto* logo = new TImageSprite(SpriteEngine_);
    logo->Image = logo->FindImage("mySplash");
    logo->X = 150;
    logo->Y = 250;
    logo->SetZ(100);
    logo->Width = logo->Image->bitmap.PatternWidth();
    logo->Height = logo->Image->bitmap.PatternHeight();
    Timer1.SetEnabled(true);
}

void TMainForm::GameOverEnter() {
    auto* picture = new TImageSprite(SpriteEngine_);
    picture->UseImage("gameOver");
    picture->X = 0;
    picture->Y = 0;
    picture->SetZ(-1);
    PlayMusic("3");
    Timer1.SetEnabled(false);
    // The 5000 ms interval is set only after the timer is switched back on.
    Timer1.SetEnabled(true);
    Timer1.SetInterval(5000);
    PlaySound("gameOver");
}

void TMainForm::GameOverTick() {
    SpriteEngine_.MoveAll(16);
    SpriteEngine_.RemoveDead();
    Canvas().Fill({0, 0, 0});
    SpriteEngine_.DrawAll(Canvas());
    if (GameEnterName) {
        PlayerName = Edit2.Text;
        DrawCentredText(std::to_string(Score), 20, {0, 0, 0}, 210);
        DrawCentredText(PlayerName, 20, {0, 0, 0}, 310);
    }
}

void TMainForm::GameOverLeave() {
    SpriteEngine_.ClearAll();
    GameOver = false;
    GameEnterName = GamegoEdit = GameSendResult = false;
    SaveSettings();
}

void TMainForm::DrawText(const std::string& text, int size, Rgb color, int x, int y) {
    Canvas().DrawText(FontName, size, color, x, y, text);
}

void TMainForm::DrawCentredText(const std::string& text, int size, Rgb color, int y) {
    const int width = Canvas().TextWidth(FontName, size, text);
    // Half the width is rounded half to even: a width of 103 gives 51.5, which rounds to 52, so x
    // is 348.
    DrawText(text, size, color, 400 - RoundHalfEven(width / 2.0), y);
}

}  // namespace kp
