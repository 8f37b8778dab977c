// Window and full screen, the sound and music switches, the close button and
// the captions that follow the application's activation.
#include "app/MainForm.h"

namespace kp {

namespace {
// The display mode of full screen, and the surface size from the first
// switch on: the first window is only 794 wide.
constexpr int kModeWidth = 800, kModeHeight = 600;
}  // namespace

void TMainForm::GameFullScreenClick() {
    GameFullScreen = !GameFullScreen;
    FullScreenOnFile.reset();  // the player chose: the file follows
    GamegoEdit = false;
    Platform& host = Host();
    DXDrawFinalize();
    if (GameFullScreen) {
        if (!SurfaceFullScreen) SavedPlacement = host.Placement();
        SurfaceFullScreen = true;
        // The desktop keeps its own mode; the surface is scaled into it with
        // its aspect kept and black borders.
        host.SetSurfaceSize(kModeWidth, kModeHeight);
        host.SetFullScreen(true);
        DXDrawInitializing();
        DXDrawInitialize();
    } else {
        const bool wasFullScreen = SurfaceFullScreen;
        SurfaceFullScreen = false;
        host.SetFullScreen(false);
        // Some window systems leave the window at the desktop's size after
        // full screen; the saved placement puts it back where it was.
        if (wasFullScreen) host.SetPlacement(SavedPlacement);
        host.SetSurfaceSize(kModeWidth, kModeHeight);
        DXDrawInitializing();
        DXDrawInitialize();
        host.RestoreWindow();
    }
}

void TMainForm::GameSoundClick() { GameSound = !GameSound; }
void TMainForm::GameMusicClick() { GameMusic = !GameMusic; }

void TMainForm::FormClose() {
    // The window never closes by itself: the exit confirmation's Yes is the
    // only way out. Closing while paused unpauses so the question can open.
    // Nor while a score is on its way: like a key, the question would open
    // on a screen about to change (FormKeyDown).
    if (GameMainExit || SendingScore()) return;
    Paused = false;
    GameMainExitClick();
}

void TMainForm::DXTimerActivate() { Host().SetCaption("KelpmoorRaid"); }
void TMainForm::DXTimerDeactivate() { Host().SetCaption("KelpmoorRaid [Pause]"); }

}  // namespace kp
