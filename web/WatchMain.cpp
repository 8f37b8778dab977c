// The watch page's program: one verified game, played in the page's canvas
// exactly as the verifier re-ran it. The page's script fetches the replay
// into the program's files and starts it with the file and its address;
// the page's controls call the exported functions below, and the program
// tells the page through its hooks (Module.kelpmoor) when the game is over
// or could not be played.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/MainForm.h"
#include "platform/BrowserPlatform.h"
#include "platform/audio/SdlAudio.h"
#include "replay/GameState.h"
#include "replay/Player.h"
#include "replay/ReplayWatch.h"

namespace {

// The page's program lives as long as the page; the frame callback reaches it here.
std::unique_ptr<kp::BrowserPlatform> gPlatform;
kp::SdlAudio* gAudio = nullptr;
std::unique_ptr<kp::replay::ReplayWatch> gWatch;
kp::replay::ReplayWatch::Phase gToldPhase = kp::replay::ReplayWatch::Phase::Playing;
std::string gState;

const char* kDataDir = "/game";

EM_JS(void, kp_js_phase, (const char* phase, int score, int level), {
    if (Module.kelpmoor && Module.kelpmoor.phase) Module.kelpmoor.phase(UTF8ToString(phase), score, level);
});

const char* PhaseName(kp::replay::ReplayWatch::Phase phase) {
    switch (phase) {
        case kp::replay::ReplayWatch::Phase::Playing: return "playing";
        case kp::replay::ReplayWatch::Phase::EndCard: return "over";
        case kp::replay::ReplayWatch::Phase::Over: return "left";
    }
    return "";
}

void Frame() {
    if (!gWatch) return;
    gWatch->Step();
    gPlatform->PresentFrame();
    const auto phase = gWatch->CurrentPhase();
    if (phase == gToldPhase) return;
    gToldPhase = phase;
    if (!gWatch->Failure().empty()) {
        gPlatform->ShowMessage(gWatch->Failure());
        kp_js_phase("failed", 0, 0);
        return;
    }
    kp_js_phase(PhaseName(phase), gWatch->Form().Score, gWatch->Form().Level);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void kp_watch_pause(int on) {
    if (gWatch) gWatch->SetPaused(on != 0);
}
EMSCRIPTEN_KEEPALIVE void kp_watch_fast(int on) {
    if (gWatch) gWatch->SetFast(on != 0);
}
EMSCRIPTEN_KEEPALIVE void kp_watch_restart() {
    if (!gWatch) return;
    gWatch->Restart();
    gToldPhase = kp::replay::ReplayWatch::Phase::Playing;
    kp_js_phase("playing", 0, 0);
}
EMSCRIPTEN_KEEPALIVE void kp_watch_hold_at(int ticks) {
    if (gWatch && ticks > 0) gWatch->HoldAt(static_cast<uint32_t>(ticks));
}
// The visitor's first click or key: the page may make sound from now on.
EMSCRIPTEN_KEEPALIVE void kp_start_sound() {
    if (gAudio) gAudio->OpenDevice();
}
EMSCRIPTEN_KEEPALIVE void kp_set_muted(int on) {
    if (gAudio) gAudio->SetMuted(on != 0);
}

// The game's state for tests and tools: every named value as the test
// driver dumps it, the ticks played and the state hash as --verify prints it.
EMSCRIPTEN_KEEPALIVE const char* kp_state() {
    nlohmann::json j = nlohmann::json::object();
    if (gWatch) {
        for (const auto& [name, value] : kp::replay::TakeValues(gWatch->Form())) j[name] = value;
        j["Score"] = gWatch->Form().Score;
        j["Level"] = gWatch->Form().Level;
        j["ticks"] = gWatch->Playing().Ticks();
        j["hash"] = kp::replay::HashText(kp::replay::StateHash(gWatch->Form()));
        j["phase"] = gWatch->Failure().empty() ? PhaseName(gWatch->CurrentPhase()) : "failed";
        j["paused"] = gWatch->Paused();
        j["fast"] = gWatch->Fast();
        j["held"] = gWatch->Held();
    }
    gState = j.dump();
    return gState.c_str();
}

}  // extern "C"

// Arguments: the replay's file in the program's files, and its address (how
// messages name it).
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "kelpmoor-watch: give the replay's file and its name\n");
        return 2;
    }
    try {
        auto audio = std::make_unique<kp::SdlAudio>(kp::SdlAudio::Start::OnRequest);
        gAudio = audio.get();
        gPlatform = std::make_unique<kp::BrowserPlatform>(std::move(audio));
        std::string message;
        std::optional<kp::replay::ReplayFile> file = kp::replay::ReadForWatching(argv[1], argv[2], kDataDir, message);
        if (!file) {
            gPlatform->ShowMessage(message);
            kp_js_phase("failed", 0, 0);
            return 1;
        }
        kp::replay::ReplayWatch::Options options;
        options.endCardMs = 0;  // the card stays, with the page's link back to the table
        options.anyInputLeavesCard = false;
        gWatch = std::make_unique<kp::replay::ReplayWatch>(*gPlatform, kDataDir, std::move(*file), argv[2], options);
        // The first picture waits for the visitor's Play, which may also start the sound.
        gWatch->HoldAt(1);
        gPlatform->PresentFrame();
    } catch (const std::exception& e) {
        if (gPlatform) gPlatform->ShowMessage(e.what());
        std::fprintf(stderr, "kelpmoor-watch: %s\n", e.what());
        return 1;
    }
    // The browser calls Frame once per displayed frame; main returns and the program stays.
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}
