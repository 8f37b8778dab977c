#include "web/PlayPage.h"

#include <emscripten.h>

#include <iostream>

namespace kp::web {

namespace {

EM_JS(void, kp_js_game_ended, (), {
    if (Module.kelpmoor && Module.kelpmoor.ended) Module.kelpmoor.ended();
});

replay::PlayedGame::Options PageOptions() {
    replay::PlayedGame::Options options;
    // The page never waits on the network; answers are picked up as the
    // game asks for its events.
    options.requests = replay::OnlineLayer::Requests::Polled;
    // Playing on a service's own page is choosing that service.
    options.serviceChosen = true;
    options.log = &std::cerr;
    return options;
}

}  // namespace

PlayPage::PlayPage(BrowserPlatform& platform, const std::string& dataDir)
    : platform_(platform), game_(platform, dataDir, PageOptions()) {
    game_.Start();
    platform_.PresentFrame();
}

void PlayPage::Frame() {
    if (ended_) return;
    if (!game_.StepFrame()) {
        ended_ = true;
        kp_js_game_ended();
    }
    platform_.PresentFrame();
}

nlohmann::json PlayPage::State() const {
    nlohmann::json j = GameStateJson(game_.Form());
    j["ticks"] = game_.Loop().TicksRun();
    j["phase"] = ended_ ? "ended" : "playing";
    j["fullScreen"] = platform_.IsFullScreen();
    j["active"] = game_.Loop().Active();
    return j;
}

}  // namespace kp::web
