// The browser build's program. The page's script starts it in one of two
// ways:
//   --watch FILE NAME        the watch page: the replay in FILE, called NAME
//   --play SCORE_ORIGIN HOME the play page: scores go to SCORE_ORIGIN (the
//                            page's own service), Config.cfg and Replays/
//                            live in HOME (the page's storage)
// and calls the exported functions below from its controls.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/BrowserPlatform.h"
#include "platform/audio/SdlAudio.h"
#include "scores/OnlineScores.h"
#include "web/PlayPage.h"
#include "web/WatchPage.h"

namespace {

constexpr const char* kDataDir = "/game";

// The program lives as long as the page; the frame callback reaches it here.
std::unique_ptr<kp::BrowserPlatform> gPlatform;
kp::SdlAudio* gAudio = nullptr;
std::unique_ptr<kp::web::Page> gPage;
kp::web::WatchPage* gWatch = nullptr;
std::string gState;

void Frame() {
    if (gPage) gPage->Frame();
}

kp::replay::ReplayWatch* Watch() { return gWatch ? gWatch->Watch() : nullptr; }

int Usage() {
    std::fprintf(stderr, "kelpmoor-raid (browser): --watch FILE NAME | --play SCORE_ORIGIN HOME\n");
    return 2;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void kp_watch_pause(int on) {
    if (auto* w = Watch()) w->SetPaused(on != 0);
}
EMSCRIPTEN_KEEPALIVE void kp_watch_fast(int on) {
    if (auto* w = Watch()) w->SetFast(on != 0);
}
EMSCRIPTEN_KEEPALIVE void kp_watch_restart() {
    if (gWatch) gWatch->Restart();
}
EMSCRIPTEN_KEEPALIVE void kp_watch_hold_at(int ticks) {
    if (auto* w = Watch(); w && ticks > 0) w->HoldAt(static_cast<uint32_t>(ticks));
}
// The visitor's first click or key: the page may make sound from now on.
EMSCRIPTEN_KEEPALIVE void kp_start_sound() {
    if (gAudio) gAudio->OpenDevice();
}
EMSCRIPTEN_KEEPALIVE void kp_set_muted(int on) {
    if (gAudio) gAudio->SetMuted(on != 0);
}
// The page left or entered full screen by the browser's own way (Escape, F11).
EMSCRIPTEN_KEEPALIVE void kp_full_screen_changed() {
    if (gPlatform) gPlatform->FullScreenChanged();
}
EMSCRIPTEN_KEEPALIVE const char* kp_state() {
    gState = gPage ? gPage->State().dump() : "null";
    return gState.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    const std::string mode = argv[1];
    if (mode != "--watch" && mode != "--play") return Usage();
    try {
        auto audio = std::make_unique<kp::SdlAudio>(kp::SdlAudio::Start::OnRequest);
        gAudio = audio.get();
        gPlatform = std::make_unique<kp::BrowserPlatform>(std::move(audio));
        if (mode == "--watch") {
            auto page = std::make_unique<kp::web::WatchPage>(*gPlatform, kDataDir, argv[2], argv[3]);
            gWatch = page.get();
            gPage = std::move(page);
        } else {
            kp::SetScoreServiceHost(argv[2]);
            if (chdir(argv[3]) != 0) throw std::runtime_error(std::string("cannot enter ") + argv[3]);
            gPage = std::make_unique<kp::web::PlayPage>(*gPlatform, kDataDir);
        }
    } catch (const std::exception& e) {
        if (gPlatform) gPlatform->ShowMessage(e.what());
        std::fprintf(stderr, "kelpmoor-raid: %s\n", e.what());
        return 1;
    }
    // The browser calls Frame once per displayed frame; main returns and the program stays.
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}
