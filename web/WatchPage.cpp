/*
 * Loads one replay for watching, steps it once per browser frame and reports each change of phase
 * to the page's script through kp_js_phase. When the replay cannot be read, the constructor shows
 * the message, reports "failed" and leaves watch_ empty, so Restart, Frame and State all fall back
 * to doing nothing or reporting failure. told_ holds the last phase reported, so Frame reports
 * each change once. Restart sets told_ to Playing itself, because Frame would not report a return
 * to the phase it last reported.
 */
#include "web/WatchPage.h"

#include <emscripten.h>

#include "app/MainForm.h"
#include "replay/Player.h"

namespace kp::web {

namespace {

// Calls the script's handler only when Module.kelpmoor.phase exists, so a page without one ignores
// the calls.
EM_JS(void, kp_js_phase, (const char* phase, int score, int level), {
    if (Module.kelpmoor && Module.kelpmoor.phase) Module.kelpmoor.phase(UTF8ToString(phase), score, level);
});

// Maps phases to the words the page expects: EndCard is reported as "over" and Over as "left";
// anything else gives an empty string.
const char* PhaseName(replay::ReplayWatch::Phase phase) {
    switch (phase) {
        case replay::ReplayWatch::Phase::Playing: return "playing";
        case replay::ReplayWatch::Phase::EndCard: return "over";
        case replay::ReplayWatch::Phase::Over: return "left";
    }
    return "";
}

}  // namespace

WatchPage::WatchPage(BrowserPlatform& platform, const std::string& dataDir, const std::string& file,
                     const std::string& name)
    : platform_(platform) {
    std::string message;
    std::optional<replay::ReplayFile> replay = replay::ReadForWatching(file, name, dataDir, message);
    if (!replay) {
        platform_.ShowMessage(message);
        kp_js_phase("failed", 0, 0);
        return;
    }
    replay::ReplayWatch::Options options;
    options.endCardMs = 0;  // the card stays, beside the page's link back to the table
    // With this off, input does not leave the end card.
    options.anyInputLeavesCard = false;
    watch_ = std::make_unique<replay::ReplayWatch>(platform_, dataDir, std::move(*replay), name, options);
    // The first picture waits for the visitor's Play, which may also start the sound.
    watch_->HoldAt(1);
}

void WatchPage::Restart() {
    if (!watch_) return;
    watch_->Restart();
    // Frame only reports changes, so the restart is announced here, with score and level 0.
    told_ = replay::ReplayWatch::Phase::Playing;
    kp_js_phase("playing", 0, 0);
}

void WatchPage::Frame() {
    if (!watch_) return;
    watch_->Step();
    platform_.PresentFrame();
    const auto phase = watch_->CurrentPhase();
    // Most frames end here: the phase is unchanged since it was last reported.
    if (phase == told_) return;
    told_ = phase;
    // A failure is reported instead of the new phase, with score and level 0.
    if (!watch_->Failure().empty()) {
        platform_.ShowMessage(watch_->Failure());
        kp_js_phase("failed", 0, 0);
        return;
    }
    kp_js_phase(PhaseName(phase), watch_->Form().Score, watch_->Form().Level);
}

nlohmann::json WatchPage::State() const {
    // Without a replay, only the phase is given, with none of the game fields.
    if (!watch_) return nlohmann::json::object({{"phase", "failed"}});
    nlohmann::json j = GameStateJson(watch_->Form());
    j["ticks"] = watch_->Playing().Ticks();
    j["phase"] = watch_->Failure().empty() ? PhaseName(watch_->CurrentPhase()) : "failed";
    j["paused"] = watch_->Paused();
    j["fast"] = watch_->Fast();
    j["held"] = watch_->Held();
    return j;
}

}  // namespace kp::web
