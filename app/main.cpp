// Kelpmoor Raid: the program entry.
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/InstallPaths.h"
#include "platform/CurlHttp.h"
#include "platform/SdlPlatform.h"
#include "replay/PlayedGame.h"
#include "replay/Viewer.h"
#include "scores/OnlineScores.h"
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

int main(int argc, char** argv) {
    const kp::CommandLine options = kp::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
        case kp::CommandLine::Action::Error:
            std::cerr << "kelpmoor-raid: " << options.error << "\nTry 'kelpmoor-raid --help'.\n";
            return kp::kUsageExitStatus;
        case kp::CommandLine::Action::Help: std::cout << kp::UsageText(); return 0;
        case kp::CommandLine::Action::Version: std::cout << kp::VersionText(); return 0;
        case kp::CommandLine::Action::Run: break;
    }
    // Told at start, like any other mistake in what the game was given, not
    // as a failed connection once a score is sent.
    std::string why;
    if (options.scoreHost.empty() && !kp::BuiltInScoreHostValid(why)) {
        std::cerr << "kelpmoor-raid: this build's score host (KP_SCORE_HOST) " << why << "; give --score-host\n";
        return kp::kUsageExitStatus;
    }
    std::string caFile = options.scoreCaFile;
    if (!caFile.empty() && !kp::ReadableCaFile(caFile, why)) {
        std::cerr << "kelpmoor-raid: option --score-ca: \"" << caFile << "\" " << why
                  << "\nTry 'kelpmoor-raid --help'.\n";
        return kp::kUsageExitStatus;
    }
    // Before any SDL subsystem starts: a plain SIGTERM or Ctrl+C ends the
    // game, while the window's close button asks through the exit confirmation.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    try {
        // The data folder is found before the per-user folder is entered, so
        // a relative --data means the folder it was typed in.
        std::string dataDir = options.dataDir.empty() ? kp::FindDataDir(ExecutableDir()) : options.dataDir;
        std::string replayFile = options.replayFile;
        if (options.perUserDir) {
            std::string why;
            const std::string userDir = kp::PerUserDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), why);
            if (!options.dataDir.empty()) dataDir = kp::AbsoluteFolder(dataDir);
            if (!replayFile.empty()) replayFile = std::filesystem::absolute(replayFile).string();
            if (!caFile.empty()) caFile = std::filesystem::absolute(caFile).string();
            if (userDir.empty() || !kp::EnterDirectory(userDir, why)) throw std::runtime_error("--user-dir: " + why);
        }
        if (!options.scoreHost.empty()) kp::SetScoreServiceHost(options.scoreHost);
        std::unique_ptr<kp::Audio> audio;
#ifdef KP_HAVE_AUDIO
        audio = std::make_unique<kp::SdlAudio>();
#endif
        kp::SdlPlatform platform(std::move(audio));
        kp::HttpOptions http;
        http.caFile = caFile;
        http.warn = [](const std::string& message) { std::cerr << "kelpmoor-raid: " << message << "\n"; };
        platform.SetHttpOptions(std::move(http));
        platform.SetIconFile(dataDir + "/Data/kelpmoor-raid.png");
        if (!replayFile.empty()) return kp::replay::WatchReplay(platform, dataDir, replayFile, std::cerr);
        // The score service's challenge, end report and replay upload go
        // through their own layer; every game is recorded above it and kept
        // beside Config.cfg.
        kp::replay::PlayedGame::Options play;
        play.serviceChosen = !options.scoreHost.empty();
        play.fullScreen = options.fullScreen;
        play.log = &std::cerr;
        kp::replay::PlayedGame game(platform, dataDir, play);
        game.Start();
        game.Run();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kelpmoor-raid: " << e.what() << "\n";
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kelpmoor Raid", e.what(), nullptr);
        return 1;
    }
}
