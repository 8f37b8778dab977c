// The settings file on the main window: the default table, reading at
// start-up, writing when the options, high-score and game-over screens close.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/MainForm.h"
#include "scores/SettingsFile.h"

namespace kp {

void TMainForm::ResetHighScores() {
    HighScores = DefaultHighScores;
    GotoScreen(6);
}

void TMainForm::LoadSettings() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(kSettingsFileName, ec);
    if (!fs::exists(status)) return;  // a first start: the defaults stay
    // A pipe or a device would block or never end; only a plain file is read.
    if (!fs::is_regular_file(status)) {
        Host().ShowMessage(std::string(kSettingsFileName) + " is not a regular file; the settings were not read.");
        return;
    }
    std::ifstream in(kSettingsFileName, std::ios::binary);
    if (!in) {
        Host().ShowMessage(std::string("Can't read ") + kSettingsFileName + ": " + std::strerror(errno) +
                           ". The default settings are used.");
        return;
    }
    const SettingsRead read = ReadSettings(in);
    if (read.switchToFullScreen) GameFullScreenClick();
    if (read.musicOff) GameMusic = false;
    if (read.soundOff) GameSound = false;
    if (read.country) Edit1.Text = Country = *read.country;
    if (read.playerName) Edit2.Text = PlayerName = *read.playerName;
    for (size_t row = 0; row < HighScores.size(); ++row) {
        if (read.names[row]) HighScores[row].name = *read.names[row];
        if (read.scores[row]) HighScores[row].score = *read.scores[row];
    }
}

void TMainForm::SaveSettings() {
    Country = Edit1.Text;
    PlayerName = Edit2.Text;
    SettingsSnapshot s;
    s.fullScreen = FullScreenOnFile.value_or(GameFullScreen);
    s.music = GameMusic;
    s.sound = GameSound;
    s.country = Country;
    s.playerName = PlayerName;
    for (size_t row = 0; row < HighScores.size(); ++row) s.rows[row] = {HighScores[row].name, HighScores[row].score};
    std::string error;
    // A failed save must not stop the screen change that asked for it.
    if (!ReplaceFileContents(kSettingsFileName, FormatSettings(s), error))
        Host().ShowMessage(std::string("Can't save the settings to ") + kSettingsFileName + " (" + error +
                           "). The previous file is unchanged.");
}

}  // namespace kp
