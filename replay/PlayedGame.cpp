/*
 * Wires one played game together: the online layer sits under the replay layer, the form and
 * runner run over that, and a recorder taps the runner. The recorder saves each finished game and
 * hands it to the online layer for upload. The constructor only connects callbacks. Start must run
 * before Run or StepFrame so that the recorder is tapped in before the game's first call.
 */
#include "replay/PlayedGame.h"

#include "replay/ReplayStore.h"
#include "replay/ScoreHosts.h"
#include "scores/OnlineScores.h"

namespace kp::replay {

PlayedGame::PlayedGame(Platform& platform, const std::string& dataDir, Options options)
    : options_(options), online_(platform, options.requests), layer_(online_), form_(layer_, dataDir),
      runner_(layer_, form_) {
    form_.StartFullScreen = options.fullScreen;
    // A save that returns an empty result counts as lost, but any bytes it produced still go
    // online with the final score.
    recorder_ = std::make_unique<Recorder>(form_, layer_, dataDir, [this](ReplayFile&& file) {
        std::string error, bytes;
        if (ReplayStore().Save(file, error, &bytes).empty()) Note("the replay of this game is lost: " + error);
        if (!bytes.empty()) online_.SetLastReplay(std::move(bytes), file.end.score);
    });
    // A service is asked for challenges only when the player chose it:
    // named at start, or sent a score before. Never for the build's name alone.
    const ScoreHosts usedHosts;
    const std::string origin = ScoreServiceOrigin();
    if (options.serviceChosen || usedHosts.Has(origin)) online_.SetChallengeOrigin(origin);
    // The hosts are captured by copy, so the watch works on its own object and not on the local
    // one.
    online_.SetAcceptedWatch([usedHosts](const std::string& accepted) { usedHosts.Add(accepted); });
    online_.SetScoreSource([this] { return form_.Score; });
    recorder_->SetGameWatch([this] { online_.GameStarted(); },
                            [this](const ReplayFile& file) { online_.GameEnded(file); });
    layer_.SetPlayingWatch([this] { online_.ForgetReplay(); });
    online_.SetUploadReport([this](const UploadOutcome& outcome) {
        Note(outcome.Sent() ? "replay sent for verification" : "replay not sent: " + outcome.error);
    });
}

// Unhooks the recorder before any member is destroyed: recorder_ is declared last, so it is
// destroyed first, and the runner would otherwise still point at it.
PlayedGame::~PlayedGame() { runner_.SetTap(nullptr); }

void PlayedGame::Note(const std::string& text) {
    if (options_.log) *options_.log << "kelpmoor-raid: " << text << "\n";
}

void PlayedGame::Start() {
    // The tap is set before the runner starts, so the recorder sees the call that first reaches
    // the game screen.
    runner_.SetTap(recorder_.get());
    runner_.Start();
}

void PlayedGame::Run() { runner_.Run(); }

bool PlayedGame::StepFrame() { return runner_.StepFrame(); }

}  // namespace kp::replay
