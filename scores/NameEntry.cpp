#include "scores/NameEntry.h"

#include "app/MainForm.h"

namespace kp {

TEnter_Name::TEnter_Name(SpriteEngine& engine) : TMenu(engine) {
    UseImage("Enter_Name");
    // Not rounded: an odd-sized picture sits half a pixel off.
    X = (800 - Width) / 2.0;
    Y = (600 - Height) / 2.0;
    SetZ(0);
}

TEnter_Name_Send::TEnter_Name_Send(SpriteEngine& engine) : TMenu(engine) {
    UseImage("Enter_Name_Send");
    X = 201;
    Y = 358;
    SetZ(1);
}

Palka::Palka(SpriteEngine& engine) : TImageSprite(engine) {
    UseImage("palka");
    SetZ(800);
    PixelHits = true;
}

void Palka::Advance(int elapsedTicks) {
    TImageSprite::Advance(elapsedTicks);
    TMainForm& form = *MainForm;
    // Measured only while a caret exists: the options screen's typing limit
    // works from the width of the last shown phase.
    form.CountryWidth = form.Canvas().TextWidth(form.FontName, 18, form.Country);
    if (form.Screen == 5) {
        X = form.CountryWidth + 272;
        Y = 360;
    } else if (form.Screen == 8) {
        const int nameWidth = form.Canvas().TextWidth(form.FontName, 20, form.PlayerName);
        X = 402 + RoundHalfEven(nameWidth / 2.0);
        Y = 330;
    }
}

int NameEntryRow(const HighScoreTable& table, int32_t score) {
    int p = 10;
    for (int row = 9; row >= 1; --row)
        if (table[static_cast<size_t>(row - 1)].score <= score) --p;
    return p;
}

void TMainForm::GameEnterNameClick() {
    GameEnterName = !GameEnterName;
    if (!GameEnterName) return;
    new TEnter_Name(SpriteEngine_);
    // A returning player's name stands and Enter confirms it; a first-time
    // player types at once.
    GamegoEdit = Edit2.Text.empty();
}

void TMainForm::GameSendResultClick() {
    GameSendResult = !GameSendResult;
    SpriteEngine_.KillAll<TEnter_Name_Send>();
    if (GameSendResult) new TEnter_Name_Send(SpriteEngine_);
}

void TMainForm::CaretTick() {
    if (GamegoEdit && CaretBlink > 15) new Palka(SpriteEngine_);
    if (CaretBlink <= 15) {
        if (CaretBlink == 0) CaretBlink = 30;
        SpriteEngine_.KillAll<Palka>();
    }
}

bool TMainForm::GameOverDeadEnd() const {
    // A score above an edited row 10 below 100 opens no panel, and with no
    // name to confirm nothing else could leave the screen: its keys and
    // clicks then return to the main menu, the table untouched.
    return !Timer1.Enabled() && !GameEnterName && PlayerName.empty() && Score > HighScores[9].score;
}

void TMainForm::CommitNameEntry() {
    if (PlayerName.empty() || Score <= HighScores[9].score) return;
    // The row is replaced, not pushed down: its old score leaves the table.
    TLocal_HighScores& row = HighScores[static_cast<size_t>(NameEntryRow(HighScores, Score) - 1)];
    row.score = Score;
    row.name = PlayerName;
    if (GameSendResult) {
        // The table comes once the score is sent; the panel stays meanwhile.
        SendScore([this] { GotoScreen(6); });
        return;
    }
    GotoScreen(6);
}

}  // namespace kp
