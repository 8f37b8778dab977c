#pragma once
// A game as a player plays it, wherever it runs: the score service's layer
// (challenge, end report, replay upload) over the machine, the recording
// layer above it, the form and its message loop, and the recorder that
// keeps every game beside Config.cfg. The desktop game and the browser's
// play page start the same game this way.
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/MainForm.h"
#include "app/Runner.h"
#include "replay/OnlineLayer.h"
#include "replay/Recorder.h"
#include "replay/ReplayPlatform.h"

namespace kp::replay {

class PlayedGame {
public:
    struct Options {
        OnlineLayer::Requests requests = OnlineLayer::Requests::InBackground;
        // The service the player chose for this start (a page's own service
        // is chosen by playing on its page); otherwise only one they sent a
        // score to before is asked for challenges.
        bool serviceChosen = false;
        std::optional<bool> fullScreen;  // this start only: --fullscreen, --windowed
        // Where the game's notes go ("replay sent for verification", ...).
        std::ostream* log = nullptr;
    };

    PlayedGame(Platform& platform, const std::string& dataDir, Options options);
    ~PlayedGame();
    PlayedGame(const PlayedGame&) = delete;
    PlayedGame& operator=(const PlayedGame&) = delete;

    // Program entry: the window, the splash.
    void Start();
    // The desktop's message loop, until the game ends.
    void Run();
    // A page's frame of it (Runner::StepFrame); false once the game has ended.
    bool StepFrame();

    TMainForm& Form() { return form_; }
    const TMainForm& Form() const { return form_; }
    const Runner& Loop() const { return runner_; }

private:
    void Note(const std::string& text);

    Options options_;
    OnlineLayer online_;
    ReplayPlatform layer_;
    TMainForm form_;
    Runner runner_;
    std::unique_ptr<Recorder> recorder_;
};

}  // namespace kp::replay
