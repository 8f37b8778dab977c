// The pointer: which button it is over (shape, highlight, hover sound) and
// what a click does. Every rectangle is inclusive at both ends, and a click
// uses the position of the last move, not its own.
#include "app/MainForm.h"
#include "scores/OnlineScores.h"
#include "menu/Highlights.h"

namespace kp {

namespace {

struct Box {
    int left, right, top, bottom;
    bool Has(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

constexpr Box kLogo{680, 753, 530, 587};
constexpr Box kYes{240, 386, 340, 396};
constexpr Box kNo{414, 560, 340, 396};
// High Score is 45 high, the others 55.
constexpr Box kStartGame{514, 770, 118, 172};
constexpr Box kOptions{514, 770, 188, 242};
constexpr Box kHighScore{514, 770, 258, 302};
constexpr Box kHelp{514, 770, 328, 382};
constexpr Box kVisitWebSite{514, 770, 398, 452};
constexpr Box kExit{514, 770, 468, 522};

// The three buttons along the bottom of the sub-menu panel. The right-hand
// one answers clicks on a narrower strip than it highlights on.
constexpr Box kLeftButton{38, 174, 523, 554};
constexpr Box kMiddleButton{187, 323, 523, 554};
constexpr Box kRightButton{336, 472, 523, 554};
constexpr Box kRightButtonClick{336, 470, 523, 554};
constexpr Box kHighScoreBackClick{187, 324, 523, 554};

constexpr Box kDisplayWindow{173, 282, 258, 278};
constexpr Box kDisplayFullScreen{301, 465, 258, 278};
constexpr Box kMusicOn{150, 188, 287, 309};
constexpr Box kMusicOff{206, 256, 287, 309};
constexpr Box kSoundOn{160, 200, 317, 338};
constexpr Box kSoundOff{216, 270, 317, 338};
constexpr Box kCountryField{268, 467, 342, 370};

constexpr Box kNameField{213, 587, 312, 339};
constexpr Box kSendBox{200, 282, 364, 424};

// The sub-menu panel; the pointer leaving it sideways goes back to the main menu.
constexpr int kPanelLeft = 18, kPanelRight = 491;

// Pointer on a highlighted button: hand, highlight, and the hover sound once
// per entry into the button.
template <class Highlight>
void HoverButton(TMainForm& f) {
    f.Host().SetCursor(Cursor::Hand);
    new Highlight(f.SpriteEngine_);
    if (f.HoverSoundArmed) {
        f.StopSound("button_up");
        f.PlaySound("button_up");
    }
    f.HoverSoundArmed = false;
}

bool AnyConfirmationOpen(const TMainForm& f) { return f.GameMainExit || f.GameClearHighScore; }

// Logo, confirmation buttons and item column, live on the main menu and the
// sub-screens. Returns whether the pointer is on a highlighted button.
bool SharedHover(TMainForm& f, uint8_t screen) {
    const int x = f.MouseX, y = f.MouseY;
    bool on = false;
    if (kLogo.Has(x, y)) {
        HoverButton<qztActive>(f);
        on = true;
    }
    // The high-score screen's clear-scores question shares these buttons.
    const bool question = f.GameMainExit || (screen == 6 && f.GameClearHighScore);
    if (question) {
        if (kYes.Has(x, y)) {
            HoverButton<TMainExit_Yes>(f);
            on = true;
        }
        if (kNo.Has(x, y)) {
            HoverButton<TMainExit_No>(f);
            on = true;
        }
    } else if (!AnyConfirmationOpen(f)) {
        if (kStartGame.Has(x, y)) { HoverButton<Start_Game>(f); on = true; }
        if (kOptions.Has(x, y)) { HoverButton<Options>(f); on = true; }
        if (kHighScore.Has(x, y)) { HoverButton<High_Score>(f); on = true; }
        if (kHelp.Has(x, y)) { HoverButton<Help>(f); on = true; }
        if (kVisitWebSite.Has(x, y)) { HoverButton<Visit_Web_Site>(f); on = true; }
        if (kExit.Has(x, y)) { HoverButton<Exit_>(f); on = true; }
    }
    return on;
}

bool HelpHover(TMainForm& f) {
    if (f.GameMainExit) return false;
    const int x = f.MouseX, y = f.MouseY;
    bool on = false;
    if (kLeftButton.Has(x, y)) { HoverButton<HelpGame_Down>(f); on = true; }
    if (kMiddleButton.Has(x, y)) { HoverButton<HelpGame_Back>(f); on = true; }
    if (kRightButton.Has(x, y)) { HoverButton<HelpGame_Up>(f); on = true; }
    return on;
}

bool OptionsHover(TMainForm& f) {
    if (f.GameMainExit) return false;
    const int x = f.MouseX, y = f.MouseY;
    // The choices only change the pointer; they are no buttons for the hover sound.
    for (const Box& choice : {kDisplayWindow, kDisplayFullScreen, kMusicOn, kMusicOff, kSoundOn, kSoundOff})
        if (choice.Has(x, y)) f.Host().SetCursor(Cursor::Hand);
    if (kCountryField.Has(x, y)) f.Host().SetCursor(Cursor::IBeam);
    if (kMiddleButton.Has(x, y)) {
        HoverButton<HelpGame_Back>(f);
        return true;
    }
    return false;
}

bool HighScoreHover(TMainForm& f) {
    if (AnyConfirmationOpen(f)) return false;
    const int x = f.MouseX, y = f.MouseY;
    bool on = false;
    if (kLeftButton.Has(x, y)) { HoverButton<HighScore_Clear>(f); on = true; }
    if (kMiddleButton.Has(x, y)) { HoverButton<HighScore_Back>(f); on = true; }
    if (kRightButton.Has(x, y)) { HoverButton<HighScore_View>(f); on = true; }
    return on;
}

// The item column's choices. On the main menu Start Game sounds before the
// game starts; everywhere else the sound follows the action.
void ColumnClick(TMainForm& f, bool mainMenu) {
    const int x = f.MouseX, y = f.MouseY;
    if (kStartGame.Has(x, y)) {
        if (mainMenu) f.PlaySound("button_down");
        f.GotoScreen(3);
        if (!mainMenu) f.PlaySound("button_down");
    }
    if (kOptions.Has(x, y)) {
        f.GotoScreen(5);
        f.PlaySound("button_down");
    }
    if (kHighScore.Has(x, y)) {
        f.GotoScreen(6);
        f.PlaySound("button_down");
    }
    if (kHelp.Has(x, y)) {
        f.GotoScreen(4);
        f.PlaySound("button_down");
    }
    if (kVisitWebSite.Has(x, y)) {
        f.GoWeb(HomePageUrl());
        f.PlaySound("button_down");
    }
    if (kExit.Has(x, y)) {
        f.GameMainExitClick();
        f.PlaySound("button_down");
    }
}

void LogoClick(TMainForm& f) {
    if (!kLogo.Has(f.MouseX, f.MouseY)) return;
    f.GoWeb(HomePageUrl());
    f.PlaySound("button_down");
}

// Yes and No of the exit question outside the game: Yes ends the program.
void ExitQuestionClick(TMainForm& f) {
    if (kYes.Has(f.MouseX, f.MouseY)) {
        f.PlaySound("button_down");
        f.GameMainExitClick();
        f.Terminate();
    }
    if (kNo.Has(f.MouseX, f.MouseY)) {
        f.PlaySound("button_down");
        f.GameMainExitClick();
        f.GotoScreen(2);
    }
}

void SharedClick(TMainForm& f, bool mainMenu) {
    if (f.GameMainExit)
        ExitQuestionClick(f);
    else if (!f.GameClearHighScore)
        ColumnClick(f, mainMenu);
}

void HelpClick(TMainForm& f) {
    const int x = f.MouseX, y = f.MouseY;
    if (kLeftButton.Has(x, y) && f.HelpPage > 1) {
        --f.HelpPage;
        f.GotoScreen(4);
        f.PlaySound("button_down");
    }
    if (kMiddleButton.Has(x, y)) {
        f.GotoScreen(2);
        f.PlaySound("button_down");
    }
    if (kRightButtonClick.Has(x, y) && f.HelpPage < 3) {
        ++f.HelpPage;
        f.GotoScreen(4);
        f.PlaySound("button_down");
    }
}

void OptionsClick(TMainForm& f) {
    const int x = f.MouseX, y = f.MouseY;
    // A click anywhere ends typing, unless the country is still empty.
    if (!f.Edit1.Text.empty()) f.GamegoEdit = false;
    // A choice already in force does nothing.
    if (kDisplayWindow.Has(x, y) && f.GameFullScreen) {
        f.GameFullScreenClick();
        f.PlaySound("button_down");
    }
    if (kDisplayFullScreen.Has(x, y) && !f.GameFullScreen) {
        f.GameFullScreenClick();
        f.PlaySound("button_down");
    }
    if (kMusicOn.Has(x, y) && !f.GameMusic) {
        f.GameMusicClick();
        f.PlaySound("button_down");
        f.PlayMusic("1");
    }
    if (kMusicOff.Has(x, y) && f.GameMusic) {
        f.GameMusicClick();
        f.PlaySound("button_down");
        f.StopMusic();
    }
    // Sound is switched first, so switching it on is heard and off is not.
    if (kSoundOn.Has(x, y) && !f.GameSound) {
        f.GameSoundClick();
        f.PlaySound("button_down");
    }
    if (kSoundOff.Has(x, y) && f.GameSound) {
        f.GameSoundClick();
        f.PlaySound("button_down");
    }
    if (kCountryField.Has(x, y)) {
        f.GamegoEdit = true;
        f.PlaySound("button_down");
    }
    if (kMiddleButton.Has(x, y)) {
        f.GotoScreen(2);
        f.PlaySound("button_down");
    }
}

void HighScoreClick(TMainForm& f) {
    const int x = f.MouseX, y = f.MouseY;
    if (!f.GameClearHighScore) {
        if (kLeftButton.Has(x, y)) {
            f.GameClearHighScoreClick();
            f.PlaySound("button_down");
        }
        if (kHighScoreBackClick.Has(x, y)) {
            f.GotoScreen(2);
            f.PlaySound("button_down");
        }
        if (kRightButtonClick.Has(x, y)) {
            f.GoWeb(ScoreTableUrl());
            f.PlaySound("button_down");
        }
        return;
    }
    if (kYes.Has(x, y)) {
        f.ResetHighScores();
        f.GameClearHighScoreClick();
        f.PlaySound("button_down");
    }
    if (kNo.Has(x, y)) {
        f.GameClearHighScoreClick();
        f.PlaySound("button_down");
    }
}

void GameQuestionClick(TMainForm& f) {
    if (!f.GameMainExit) return;
    if (kYes.Has(f.MouseX, f.MouseY)) {
        f.PlaySound("button_down");
        f.GameMainExitClick();
        // A score that makes the table goes to name entry.
        f.GotoScreen(f.Score > f.HighScores[9].score ? 8 : 2);
    } else if (kNo.Has(f.MouseX, f.MouseY)) {
        f.PlaySound("button_down");
        f.GameMainExitClick();
        f.GameRunning = true;
    }
}

void GameOverClick(TMainForm& f) {
    // Nothing until the game-over pause is over.
    if (f.Timer1.Enabled()) return;
    if (f.Score < f.HighScores[9].score || f.GameOverDeadEnd()) {
        f.Host().SleepMs(200);
        f.GotoScreen(2);
        return;
    }
    if (!f.Edit2.Text.empty()) f.GamegoEdit = false;
    if (kNameField.Has(f.MouseX, f.MouseY)) {
        f.GamegoEdit = true;
        f.PlaySound("button_down");
    }
    if (kSendBox.Has(f.MouseX, f.MouseY)) {
        f.GameSendResultClick();
        f.PlaySound("button_down");
    }
}

}  // namespace

void TMainForm::DXDrawMouseMove(int x, int y) {
    SpriteEngine_.KillAll<TMenuGame>();
    MouseX = x;
    MouseY = y;
    // A screen change below does not end the rules of the screen the move began on.
    const uint8_t screen = Screen;
    bool onButton = false;
    switch (screen) {
        case 2:
            Host().SetCursor(Cursor::Arrow);
            onButton = SharedHover(*this, screen);
            break;
        case 4:
        case 5:
        case 6: {
            Host().SetCursor(Cursor::Arrow);
            // While a question is open its No reaches past the panel's edge.
            if ((MouseX < kPanelLeft || MouseX > kPanelRight) && !AnyConfirmationOpen(*this)) GotoScreen(2);
            onButton = SharedHover(*this, screen);
            if (screen == 4) onButton = HelpHover(*this) || onButton;
            if (screen == 5) onButton = OptionsHover(*this) || onButton;
            if (screen == 6) onButton = HighScoreHover(*this) || onButton;
            break;
        }
        case 3:
            if (GameMainExit) {
                if (kYes.Has(x, y)) {
                    HoverButton<TMainExit_Yes>(*this);
                    onButton = true;
                }
                if (kNo.Has(x, y)) {
                    HoverButton<TMainExit_No>(*this);
                    onButton = true;
                }
            }
            break;
        case 8:
            Host().SetCursor(kNameField.Has(x, y) ? Cursor::IBeam : Cursor::Arrow);
            break;
        default:
            break;
    }
    if (!onButton) HoverSoundArmed = true;
}

void TMainForm::DXDrawMouseDown(int button, int, int) {
    // Ignored while a score is on its way, as a key is (FormKeyDown).
    if (SendingScore()) return;
    const bool left = button == 1;
    switch (Screen) {
        case 1:
            if (!left) break;
            GotoScreen(2);
            Timer1.SetEnabled(false);
            break;
        case 2:
            // The logo answers any button.
            LogoClick(*this);
            if (left) SharedClick(*this, true);
            break;
        case 4:
        case 5:
        case 6: {
            if (!left) break;
            const uint8_t screen = Screen;
            LogoClick(*this);
            SharedClick(*this, false);
            if (screen == 4) HelpClick(*this);
            if (screen == 5) OptionsClick(*this);
            if (screen == 6) HighScoreClick(*this);
            break;
        }
        case 3:
            GameQuestionClick(*this);
            break;
        case 8:
            if (left) GameOverClick(*this);
            break;
        default:
            break;
    }
}

}  // namespace kp
