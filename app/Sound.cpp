#include "app/MainForm.h"

namespace kp {

void TMainForm::PlaySound(const std::string& name) {
    if (!GameSound) return;
    Audio& audio = Host().Sound();
    // A name the library lacks is an error the game does not handle: shown
    // once, and the game goes on without that sound.
    if (!audio.HasWave(name)) {
        ReportError("the sound \"" + name + "\" is not in the sound library");
        return;
    }
    audio.PlayWave(name);
}

void TMainForm::StopSound(const std::string& name) {
    if (name == "all")
        Host().Sound().StopAllWaves();
    else if (name == "button_up")
        Host().Sound().StopWave(name);
}

void TMainForm::PlayMusic(const std::string& song) {
    if (!GameMusic) return;
    SongOrder = 0;
    Audio& audio = Host().Sound();
    if (SongHandle != 0) audio.SongFree(SongHandle);
    SongHandle = audio.SongLoadFromFile(DataPath("Music/" + song + ".xm"));
    if (SongHandle != 0) audio.SongPlay(SongHandle);
}

void TMainForm::StopMusic() {
    if (SongHandle != 0) Host().Sound().SongFree(SongHandle);
    SongHandle = 0;
}

std::string TMainForm::CurrentScreenSong() const {
    switch (Screen) {
        case 3: return "2";
        case 8: return "3";
        default: return "1";
    }
}

void TMainForm::MusicUpkeep() {
    if (SongHandle == 0) return;
    Audio& audio = Host().Sound();
    const int order = audio.SongGetOrder(SongHandle);
    if (order != 0 || SongOrder == 0) {
        SongOrder = audio.SongGetOrder(SongHandle);
        return;
    }
    // The song has come back to its start: load it again from the top.
    PlayMusic(CurrentScreenSong());
}

}  // namespace kp
