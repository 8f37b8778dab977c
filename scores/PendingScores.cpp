// Placeholders until the scores land.
#include "app/MainForm.h"

namespace kp {
// Copies the whole default table over the current one before changing screen, so screen 6 shows
// the reset scores.
void TMainForm::ResetHighScores() {
    HighScores = DefaultHighScores;
    GotoScreen(6);
}
void TMainForm::LoadSettings() {}
void TMainForm::SaveSettings() {}
// Each click flips the flag, so a second click undoes the first.
void TMainForm::GameEnterNameClick() { GameEnterName = !GameEnterName; }
void TMainForm::GameSendResultClick() { GameSendResult = !GameSendResult; }
void TMainForm::CaretTick() {}
void TMainForm::CommitNameEntry() {}
void TMainForm::SendScore() {}
void TMainForm::GoWeb(const std::string& address) { Host().OpenUrl(address); }
}  // namespace kp
