#include "replay/Viewer.h"

#include <algorithm>
#include <ostream>

#include "app/MainForm.h"
#include "app/Runner.h"
#include "platform/KeyCodes.h"
#include "replay/Player.h"
#include "replay/ReplayPlatform.h"
#include "replay/Verify.h"

namespace kp::replay {

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kShadow{0, 0, 0};

void Caption(Surface& s, const std::string& font, int size, int x, int y, const std::string& text) {
    s.DrawText(font, size, kShadow, x + 2, y + 2, text);
    s.DrawText(font, size, kWhite, x, y, text);
}

void Centred(Surface& s, const std::string& font, int size, int y, const std::string& text) {
    const int w = s.TextWidth(font, size, text);
    Caption(s, font, size, (s.Width() - w) / 2, y, text);
}

}  // namespace

int WatchReplay(Platform& platform, const std::string& dataDir, const std::string& path, std::ostream& errors) {
    ReplayFile file;
    std::string why;
    try {
        file = Load(path);
        Unplayable(file, dataDir, why);
    } catch (const ReplayError& e) {
        why = e.what();
    }
    if (!why.empty()) {
        const std::string message = "Cannot play the replay " + path + ": " + why;
        errors << "kelpmoor-raid: " << message << "\n";
        platform.ShowMessage(message);
        return 1;
    }

    ReplayPlatform layer(platform);
    TMainForm form(layer, dataDir);
    Runner runner(layer, form);
    StartForPlayback(layer, form, runner);
    platform.SetCaption("KelpmoorRaid - replay");
    Player player(form, runner, layer, file);

    bool paused = false, leave = false;
    const std::string font = form.FontName;
    // Bottom left, over the sand: the cockpit fills the top, the radar the bottom right.
    layer.SetOverlay([&](Surface& s) { Caption(s, font, 12, 10, s.Height() - 24, "REPLAY"); });

    // Only the viewer's own keys are read: the recorded game gets the recorded input.
    auto handleEvents = [&] {
        while (std::optional<Event> e = platform.NextEvent()) {
            if (const auto* key = std::get_if<ev::KeyDown>(&*e)) {
                if (key->vk == vk::Escape) leave = true;
                if (key->vk == vk::Space) {
                    paused = !paused;
                    if (paused) {
                        Centred(platform.BackBuffer(), font, 20, 280, "Paused");
                        platform.Flip();
                    }
                }
            } else if (std::holds_alternative<ev::Close>(*e) || std::holds_alternative<ev::Quit>(*e)) {
                leave = true;
            }
        }
    };

    if (player.Begin()) {
        uint64_t playMs = 0;  // how far into the game the viewer is
        uint64_t lastNow = platform.NowMs();
        while (!player.Done() && !leave) {
            handleEvents();
            const uint64_t now = platform.NowMs();
            if (!paused) playMs += (now - lastNow) * (platform.PollDirections().right ? kFastForward : 1);
            lastNow = now;
            if (paused) {
                platform.WaitUntil(now + 20);
                continue;
            }
            // Calls between ticks come at once; a tick waits for its time.
            while (!player.Done()) {
                const std::optional<int> tick = player.NextTickElapsed();
                if (tick && player.GameMs() + static_cast<uint64_t>(*tick) * 10 > playMs) break;
                player.Step();
            }
            if (!player.Done()) platform.WaitUntil(platform.NowMs() + 5);
        }
    }
    layer.SetOverlay(nullptr);
    if (!player.Failure().empty()) {
        const std::string message = "The replay " + path + " went otherwise than recorded: " + player.Failure();
        errors << "kelpmoor-raid: " << message << "\n";
        platform.ShowMessage(message);
        return 1;
    }
    if (leave) return 0;
    // For scripts: what the replay reached, as the test driver's --verify says it.
    errors << "kelpmoor-raid: replay over: " << form.Score << " points, level " << form.Level << ", "
           << player.Ticks() << " ticks\n";

    // The end card: the final score over the last picture.
    Surface& s = platform.BackBuffer();
    Centred(s, font, 28, 200, "Replay over");
    Centred(s, font, 22, 250, std::to_string(form.Score) + " points, level " + std::to_string(form.Level));
    platform.Flip();
    const uint64_t until = platform.NowMs() + kEndCardMs;
    while (!leave && platform.NowMs() < until) {
        while (std::optional<Event> e = platform.NextEvent()) {
            if (std::holds_alternative<ev::KeyDown>(*e) || std::holds_alternative<ev::MouseDown>(*e) ||
                std::holds_alternative<ev::Close>(*e) || std::holds_alternative<ev::Quit>(*e))
                leave = true;
        }
        platform.WaitUntil(std::min(until, platform.NowMs() + 50));
    }
    return 0;
}

}  // namespace kp::replay
