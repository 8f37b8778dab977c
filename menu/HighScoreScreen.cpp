// The high-score table, with its Clear, Back and View buttons.
#include <string>

#include "app/MainForm.h"
#include "menu/Highlights.h"
#include "menu/SubScreen.h"

namespace kp {

namespace {
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};
// Row 1 starts at y 198 and each row is 30 lower, so row 10 starts at 198 + 9 * 30 = 468.
constexpr int RowTop(int row) { return 198 + 30 * (row - 1); }
}  // namespace

void TMainForm::BuildHighScoreScreen() {
    ParkPointer();
    // Name entry after a game leads straight here, still with the game-over song.
    if (RestartMenuMusic) PlayMusic("1");
    // The flag is cleared after one use, so later visits keep whatever music is already playing.
    RestartMenuMusic = false;
    MakePicture(SpriteEngine_, "menuPodmenu", 17, 117, 0);
    MakePicture(SpriteEngine_, "HighScore_head", 42, 168, 1);
    MakePicture(SpriteEngine_, "HighScore_Clear_n", 38, 523, 2);
    MakePicture(SpriteEngine_, "HighScore_View_n", 336, 523, 2);
    MakePicture(SpriteEngine_, "HighScore_Back_n", 187, 523, 2);
    // Ten row strips sit at layer 1 over the panel, lined up with the text drawn in
    // DrawHighScoreScreen.
    for (int row = 1; row <= 10; ++row) MakePicture(SpriteEngine_, "HighScore_Table_row", 42, RowTop(row), 1);
    MakeItemColumn(SpriteEngine_);
    MakeLogo(SpriteEngine_);
    MakeMenuBackground(SpriteEngine_);
}

void TMainForm::DrawHighScoreScreen() {
    SubScreenFrame(*this);
    // While the clear question is open, its panel replaces the title; under either question the
    // table texts are skipped as well.
    if (!GameClearHighScore) DrawText("HIGH SCORE", 20, kWhite, 170, 120);
    if (GameMainExit || GameClearHighScore) return;
    for (int row = 1; row <= 10; ++row) {
        // Rows 1 to 10 read HighScores entries 0 to 9.
        const TLocal_HighScores& entry = HighScores[static_cast<size_t>(row - 1)];
        DrawText(std::to_string(row), 19, kBlack, 85, RowTop(row));
        // An empty name leaves the name column blank, but the score is always drawn, zero
        // included.
        if (!entry.name.empty()) DrawText(entry.name, 19, kBlack, 160, RowTop(row));
        DrawText(std::to_string(entry.score), 19, kBlack, 362, RowTop(row));
    }
}

}  // namespace kp
