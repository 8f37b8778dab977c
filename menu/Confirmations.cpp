#include "menu/Confirmations.h"

#include "app/MainForm.h"

namespace kp {

namespace {

void CentrePanel(TImageSprite& panel, int z) {
    panel.UseImage("Exit_Main");
    panel.X = (800 - panel.Width) / 2.0;
    panel.Y = (600 - panel.Height) / 2.0 - 5;
    panel.SetZ(z);
}

void Place(TImageSprite& sprite, const char* picture, int x, int y, int z) {
    sprite.UseImage(picture);
    sprite.X = x;
    sprite.Y = y;
    sprite.SetZ(z);
}

}  // namespace

TMainExit::TMainExit(SpriteEngine& engine) : TMenu(engine) { CentrePanel(*this, 901); }
TMainExit_Word::TMainExit_Word(SpriteEngine& engine) : TMenu(engine) { Place(*this, "Exit_Main_Word", 235, 220, 902); }
TClearHighScore::TClearHighScore(SpriteEngine& engine) : TMenu(engine) { CentrePanel(*this, 801); }
TClearHighScore_Word::TClearHighScore_Word(SpriteEngine& engine) : TMenu(engine) {
    Place(*this, "HighScore_Clear_Word", 205, 210, 802);
}

void TMainForm::GameMainExitClick() {
    // Not over the splash or the game-over screen, and never over a paused game.
    if (Screen < 2 || Screen > 6 || Paused) return;
    GameMainExit = !GameMainExit;
    Timer1.SetEnabled(!Timer1.Enabled());
    if (GameMainExit) {
        Host().SetCaption("Kelpmoor Raid [Pause]");
        Host().SetCursor(Cursor::Hand);
        PlaySound("pause");
        new TMainExit(SpriteEngine_);
        new TMainExit_Word(SpriteEngine_);
    } else {
        Host().SetCaption("Kelpmoor Raid");
        Host().SetCursor(Cursor::None);
        PlaySound("after_pause");
        SpriteEngine_.KillAll<TMenu>();
        SpriteEngine_.KillAll<TMenuGame>();
    }
}

void TMainForm::GameClearHighScoreClick() {
    GameClearHighScore = !GameClearHighScore;
    if (GameClearHighScore) {
        new TClearHighScore(SpriteEngine_);
        new TClearHighScore_Word(SpriteEngine_);
    } else {
        SpriteEngine_.KillAll<TMenu>();
        SpriteEngine_.KillAll<TMenuGame>();
        KeepQuestionsShown();  // an exit question over it stays
    }
}

void TMainForm::KeepQuestionsShown() {
    // A new screen clears every sprite, the open questions' panels too. A
    // question must never stay open unseen, with the keys and the item column
    // it blocks dead: where it can still be answered its panel comes back,
    // elsewhere it closes.
    if (GameClearHighScore && Screen != 6) GameClearHighScore = false;
    if (GameClearHighScore && SpriteEngine_.CountOf<TClearHighScore>() == 0) {
        new TClearHighScore(SpriteEngine_);
        new TClearHighScore_Word(SpriteEngine_);
    }
    if (GameMainExit && (Screen < 2 || Screen > 6)) {
        GameMainExit = false;
        Host().SetCaption("Kelpmoor Raid");
    }
    if (GameMainExit && SpriteEngine_.CountOf<TMainExit>() == 0) {
        new TMainExit(SpriteEngine_);
        new TMainExit_Word(SpriteEngine_);
    }
}

}  // namespace kp
