/*
 * Plays a replay file in a window until the watch reports it over, returning 0 or 1 as the exit
 * status. The file is read and checked first; on failure the message goes to both the error stream
 * and the platform. Each loop pass steps the watch once, prints one summary line when the end card
 * first shows, and waits a few milliseconds.
 */
#include "replay/Viewer.h"

#include <ostream>

#include "app/MainForm.h"
#include "replay/Player.h"
#include "replay/ReplayWatch.h"

namespace kp::replay {

int WatchReplay(Platform& platform, const std::string& dataDir, const std::string& path, std::ostream& errors) {
    std::string message;
    std::optional<ReplayFile> file = ReadForWatching(path, path, dataDir, message);
    if (!file) {
        errors << "kelpmoor-raid: " << message << "\n";
        platform.ShowMessage(message);
        return 1;
    }
    ReplayWatch watch(platform, dataDir, std::move(*file), path, ReplayWatch::Options{});
    // Keeps the summary to one line, as the end card stays up for several passes.
    bool reported = false;
    while (watch.CurrentPhase() != ReplayWatch::Phase::Over) {
        watch.Step();
        if (watch.CurrentPhase() == ReplayWatch::Phase::EndCard && !reported) {
            reported = true;
            // For scripts: what the replay reached, as the test driver's --verify says it.
            errors << "kelpmoor-raid: replay over: " << watch.Form().Score << " points, level " << watch.Form().Level
                   << ", " << watch.Playing().Ticks() << " ticks\n";
        }
        // A 5 ms pause while playing unpaused, 20 ms otherwise, so idle phases step less often.
        platform.WaitUntil(platform.NowMs() + (watch.CurrentPhase() == ReplayWatch::Phase::Playing && !watch.Paused() ? 5 : 20));
    }
    // A failure is reported only after the loop ends; leaving early without one still returns 0.
    if (!watch.Failure().empty()) {
        errors << "kelpmoor-raid: " << watch.Failure() << "\n";
        platform.ShowMessage(watch.Failure());
        return 1;
    }
    return 0;
}

}  // namespace kp::replay
