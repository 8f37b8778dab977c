// Kelpmoor Raid: the program entry.
#include <SDL.h>

#include <exception>
#include <iostream>
#include <string>

#include "app/MainForm.h"
#include "app/Runner.h"
#include "platform/SdlPlatform.h"
#ifdef KP_HAVE_AUDIO
#include "platform/audio/SdlAudio.h"
#endif

namespace {
std::string ExecutableDir() {
    char* base = SDL_GetBasePath();
    std::string dir = base ? base : "";
    SDL_free(base);
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir;
}
}  // namespace

int main(int, char**) {
    // Before any SDL subsystem starts: a plain SIGTERM or Ctrl+C ends the
    // game, while the window's close button asks through the exit confirmation.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    try {
        std::unique_ptr<kp::Audio> audio;
#ifdef KP_HAVE_AUDIO
        audio = std::make_unique<kp::SdlAudio>();
#endif
        kp::SdlPlatform platform(std::move(audio));
        kp::TMainForm form(platform, ExecutableDir());
        kp::Runner runner(platform, form);
        runner.Start();
        runner.Run();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kelpmoor-raid: " << e.what() << "\n";
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kelpmoor Raid", e.what(), nullptr);
        return 1;
    }
}
