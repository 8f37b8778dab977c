#pragma once
// The main window: it owns every component and, with the fields below, all
// state of a run. There is exactly one, reachable everywhere as MainForm.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/GameClock.h"
#include "app/GamePad.h"
#include "app/Random.h"
#include "app/Timers.h"
#include "engine/ImageList.h"
#include "engine/SpriteEngine.h"
#include "platform/Platform.h"

namespace kp {

class ScoreExchange;

struct TLocal_HighScores {
    std::string name;
    int32_t score = 0;
};
using HighScoreTable = std::array<TLocal_HighScores, 10>;
extern const HighScoreTable DefaultHighScores;

// A hidden single-line edit box: never shown, only its text is used.
struct THiddenEdit {
    std::string Text;
};

class TMainForm {
public:
    // `dataDir` holds Data/ and Music/.
    TMainForm(Platform& platform, std::string dataDir);
    ~TMainForm();
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    Platform& Host() { return platform_; }
    Surface& Canvas() { return platform_.BackBuffer(); }
    std::string DataPath(const std::string& relative) const;

    // ---- components
    ImageList Images;
    SpriteEngine SpriteEngine_{Images};
    GameClock Clock;
    TTimer Timer1{"Timer1", 4000};
    TTimer Timer_Level{"Timer_Level", 2000};
    TTimer Timer_Nitro{"Timer_Nitro", 1000};
    TimerSet Timers;
    THiddenEdit Edit1, Edit2;
    RandomGenerator Rng;
    bool DXTimerEnabled = false;  // the frame timer runs (surface initialised)
    bool Terminated = false;      // the application was told to end

    // ---- state of the main window
    uint8_t Screen = 0;
    int32_t Level = 0;
    int32_t Score = 0;
    std::string Country;
    std::string PlayerName;

    // ---- the eight flags
    bool GameFullScreen = false;
    bool GameSound = true;
    bool GameMusic = true;
    bool GameMainExit = false;
    bool GameClearHighScore = false;
    bool GameEnterName = false;
    bool GameSendResult = false;
    bool GamegoEdit = false;

    // ---- shell globals
    bool GameOver = false;
    uint8_t TypeDelay = 0;
    bool ResizePending = false;
    bool Paused = false;
    int32_t SongHandle = 0;
    int32_t SongOrder = 0;
    std::string FontName = "Arial";
    WindowPlacement SavedPlacement;
    bool SurfaceFullScreen = false;  // the surface is in full-screen mode
    // --fullscreen / --windowed: the mode of this start only. While the mode
    // it forced stands, the saved file keeps what it said before
    // (FullScreenOnFile); a switch by the player ends that.
    std::optional<bool> StartFullScreen;
    std::optional<bool> FullScreenOnFile;

    // ---- menus and input
    bool RestartMenuMusic = false;
    uint8_t HelpPage = 1;
    int32_t MouseX = 0, MouseY = 0;
    bool HoverSoundArmed = false;
    bool AboutLogoShown = false;  // the about page's logo sprite exists

    // ---- scores
    HighScoreTable HighScores{};
    uint8_t CaretBlink = 0;
    int32_t CountryWidth = 0;

    // ---- the game
    int32_t Speed = 0;
    int32_t Lives = 0;
    bool GameRunning = false;
    int32_t Distance = 0;
    int32_t LevelLength = 7000;
    int32_t GunsAmmo = 0;
    int32_t Health = 100;
    bool Invulnerable = true;
    int32_t BlinkTimer = 0;
    bool Stalled = false;
    int32_t SpeedTimer = 0;
    int32_t AccelDelay = 30;
    int32_t MaxSpeed = 8;
    float SlowDownStep = 0;
    double CarX = 0, CarY = 0;
    int32_t CarZ = 2;
    bool GunsMounted = false;
    bool BulletInFlight = false;
    bool ShieldOn = false;
    int32_t ShieldSeconds = 0;
    int32_t GunsIndicatorY = 440;
    int32_t ShieldIndicatorY = 390;
    bool RowMarkerHit = false;
    bool CarInAbyss = false;
    bool BossActive = false;
    int32_t BossHealth = 0;
    Directions Keys;  // the direction states polled this tick
    GamePad Pad;      // what the game controllers hold

    // ---- start-up, tick, screens (app/)
    void FormCreate();
    void DXDrawInitializing();
    void DXDrawInitialize();
    void DXDrawFinalize();
    void DXTimerTimer(int elapsedTicks);
    void Timer1Timer();
    void FormResize() { ResizePending = true; }
    void GotoScreen(uint8_t screen);
    void MenuTick();
    void SplashEnter();
    void GameOverEnter();
    void GameOverTick();
    void GameOverLeave();
    void LoadMenuGraphics();
    void LoadGameGraphics();
    // Writes centred text: starts at 400 minus half its width, the half rounded.
    void DrawCentredText(const std::string& text, int size, Rgb color, int y);
    void DrawText(const std::string& text, int size, Rgb color, int x, int y);
    void Terminate() { Terminated = true; }
    // An error the game does not handle itself reaches the player as a
    // message, each distinct text once, as the original's default handler did.
    void ReportError(const std::string& text);

    // ---- sound and music (app/Sound.cpp)
    void PlaySound(const std::string& name);
    void StopSound(const std::string& name);
    void PlayMusic(const std::string& song);
    void StopMusic();
    void MusicUpkeep();
    std::string CurrentScreenSong() const;

    // ---- window, full screen, pause and exit (menu/)
    void GameFullScreenClick();
    void GameSoundClick();
    void GameMusicClick();
    void GameMainExitClick();
    void GameClearHighScoreClick();
    void KeepQuestionsShown();
    void FormClose();
    void DXTimerActivate();
    void DXTimerDeactivate();

    // ---- menus, keyboard, mouse, info screens (menu/)
    void BuildMainMenu();
    void FormKeyDown(int key, ShiftState shift);
    void DXDrawMouseMove(int x, int y);
    void DXDrawMouseDown(int button, int x, int y);
    void BuildHelpScreen();
    void BuildOptionsScreen();
    void BuildHighScoreScreen();
    void DrawHelpScreen();
    void DrawOptionsScreen();
    void DrawHighScoreScreen();
    void ParkPointer();

    // ---- the game screen (enemies/, world/)
    void StartGame();
    void GameTick();
    void LeaveGame();
    void NextLevel();
    void Timer_LevelTimer();
    void PopulateLevel();
    void CreateEasyFishRow(int offset);
    void CreatePilaFish(int offset);
    void CreateKonekFish(int offset);
    void CreateSkatFish(int offset);
    void CreateSharkFish(int offset);
    void ByeByeMyCar();
    void Fire();
    // The game screen's own key rows (pause, then fire), before its Escape row.
    void GameScreenKeyDown(int key, ShiftState shift);
    void Timer_NitroTimer();

    // ---- scores (scores/)
    void ResetHighScores();
    void LoadSettings();
    void SaveSettings();
    void GameEnterNameClick();
    void GameSendResultClick();
    void CaretTick();  // the frame tick's caret step
    void CommitNameEntry();
    bool GameOverDeadEnd() const;
    // Sends the score (the message says so if the service cannot be
    // reached), then does `then`. Where answers take their time the game
    // goes on meanwhile, and SendingScore says it waits.
    void SendScore(std::function<void()> then = {});
    bool SendingScore() const { return scoreExchange_ != nullptr; }
    // The loop's turn for the score being sent: it moves on if answers came.
    void ScoreExchangeUpkeep();
    void GoWeb(const std::string& address);

private:
    Platform& platform_;
    std::string dataDir_;
    std::set<std::string> reportedErrors_;
    std::unique_ptr<ScoreExchange> scoreExchange_;
    std::function<void()> afterScoreSent_;
};

extern TMainForm* MainForm;

// Rounds halves to the even neighbour, as the game's arithmetic does.
int RoundHalfEven(double v);

}  // namespace kp
