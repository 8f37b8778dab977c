// Key commands of every screen. Each screen's rows are tried in order against
// the same key; a row that changes the screen does not stop the later ones.
#include <string_view>

#include "app/MainForm.h"
#include "platform/KeyCodes.h"

namespace kp {

namespace {

constexpr std::string_view kTypingAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";

// Typing goes by the key's virtual-key code read as a character, so letters
// come out upper-case whatever Shift says, and the keypad and function keys,
// whose codes fall on lower-case letters, type those.
void TypeKey(std::string& text, int key) {
    const char c = static_cast<char>(key & 0xFF);
    if (kTypingAlphabet.find(c) != std::string_view::npos) text.push_back(c);
}

bool IsEnter(int key, ShiftState shift) { return key == vk::Return && !shift.alt; }

}  // namespace

void TMainForm::FormKeyDown(int key, ShiftState shift) {
    // While a score is on its way the name entry is over and the table not
    // yet shown: a key meant for either would land on the other.
    if (SendingScore()) return;
    switch (Screen) {
        case 1:
            if (key == vk::Escape) GotoScreen(2);
            if (IsEnter(key, shift)) GotoScreen(2);
            break;
        case 2:
            if (key == vk::Escape) GameMainExitClick();
            if (IsEnter(key, shift) && !GameMainExit) GotoScreen(3);
            break;
        case 3:
            GameScreenKeyDown(key, shift);
            if (key == vk::Escape && !Timer_Level.Enabled() && !Paused && !GameMainExit) {
                // The world stands still while the question is open.
                GameRunning = false;
                GameMainExitClick();
            }
            break;
        case 4:
            if (key == vk::Escape) GotoScreen(2);
            break;
        case 5:
            if (key == vk::Escape) GotoScreen(2);
            if (key == vk::Back && GamegoEdit && !Edit1.Text.empty()) Edit1.Text.pop_back();
            // The field holds ten characters, fewer if they are wide; the delay
            // lets one character through per three ticks however fast keys repeat.
            if (GamegoEdit && CountryWidth + 15 <= 180 && TypeDelay == 0 && Country.size() <= 9) {
                TypeDelay = 3;
                TypeKey(Edit1.Text, key);
            }
            break;
        case 6:
            // Escape answers an open clear-scores question (No) on a screen
            // built anew; the next row then sees it closed and leaves.
            if (key == vk::Escape && GameClearHighScore) {
                GotoScreen(6);
                GameClearHighScoreClick();
            }
            if (key == vk::Escape && !GameClearHighScore) GotoScreen(2);
            break;
        case 8:
            if ((key == vk::Escape || key == vk::Return) && (Score <= HighScores[9].score || GameOverDeadEnd()) &&
                !Timer1.Enabled()) {
                Host().SleepMs(200);
                GotoScreen(2);
            }
            if (key == vk::Back && GamegoEdit && !Edit2.Text.empty()) Edit2.Text.pop_back();
            if (GamegoEdit && Edit2.Text.size() < 10) TypeKey(Edit2.Text, key);
            if (IsEnter(key, shift) && !PlayerName.empty() && Score > HighScores[9].score) CommitNameEntry();
            break;
        default:
            break;
    }
    if (key == vk::Return && shift.alt) GameFullScreenClick();
}

}  // namespace kp
