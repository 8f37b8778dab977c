/*
 * Builds a fresh game (platform layer, form, runner and player) for each watch or restart and
 * drives it by wall-clock time. Step first reads the viewer's events, then by phase plays the
 * ticks now due, waits out the end card, or does nothing. Playing passes to EndCard through Finish
 * once the player is done, or straight to Over through Fail when playback diverged or through
 * Leave. Ticks are 10 ms of game time, and playMs_ grows by capped elapsed time, times eight while
 * fast.
 */
#include "replay/ReplayWatch.h"

#include "app/MainForm.h"
#include "app/Runner.h"
#include "platform/KeyCodes.h"
#include "replay/Playable.h"
#include "replay/Player.h"
#include "replay/ReplayPlatform.h"

namespace kp::replay {

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kShadow{0, 0, 0};
// A host that stops calling (a hidden browser tab, a machine asleep)
// resumes where it stopped rather than racing through what it missed.
constexpr uint64_t kMaxStepMs = 100;

// The shadow is drawn first, 2 pixels down and right, so the white text lies on top of it.
void Caption(Surface& s, const std::string& font, int size, int x, int y, const std::string& text) {
    s.DrawText(font, size, kShadow, x + 2, y + 2, text);
    s.DrawText(font, size, kWhite, x, y, text);
}

void Centred(Surface& s, const std::string& font, int size, int y, const std::string& text) {
    const int w = s.TextWidth(font, size, text);
    // On a surface 800 wide, text 100 wide starts at x 350.
    Caption(s, font, size, (s.Width() - w) / 2, y, text);
}

}  // namespace

std::optional<ReplayFile> ReadForWatching(const std::string& path, const std::string& name,
                                          const std::string& dataDir, std::string& message) {
    std::string why;
    std::optional<ReplayFile> file;
    try {
        file = Load(path);
        // Load may throw ReplayError before Unplayable runs; an empty reason afterwards is the
        // only sign the file can be played.
        Unplayable(*file, dataDir, why);
    } catch (const ReplayError& e) {
        why = e.what();
    }
    if (why.empty()) return file;
    message = "Cannot play the replay " + name + ": " + why;
    return std::nullopt;
}

struct ReplayWatch::Game {
    Game(Platform& platform, const std::string& dataDir, const ReplayFile& file)
        : layer(platform), form(layer, dataDir), runner(layer, form) {
        StartForPlayback(layer, form, runner);
        player = std::make_unique<Player>(form, runner, layer, file);
    }
    ReplayPlatform layer;
    TMainForm form;
    Runner runner;
    std::unique_ptr<Player> player;
};

ReplayWatch::ReplayWatch(Platform& platform, std::string dataDir, ReplayFile file, std::string name, Options options)
    : platform_(platform), dataDir_(std::move(dataDir)), file_(std::move(file)), name_(std::move(name)),
      options_(options) {
    Begin();
}

ReplayWatch::~ReplayWatch() = default;

const TMainForm& ReplayWatch::Form() const { return game_->form; }
const Player& ReplayWatch::Playing() const { return *game_->player; }

void ReplayWatch::Begin() {
    game_.reset();  // one game at a time: the old one's sound and window state go first
    game_ = std::make_unique<Game>(platform_, dataDir_, file_);
    platform_.SetCaption("KelpmoorRaid - replay");
    const std::string font = game_->form.FontName;
    // Bottom left, over the sand: the cockpit fills the top, the radar the bottom right.
    game_->layer.SetOverlay([font](Surface& s) { Caption(s, font, 12, 10, s.Height() - 24, "REPLAY"); });
    phase_ = Phase::Playing;
    playMs_ = 0;
    // Resetting the last time seen keeps the first step from counting the time before a restart.
    lastNow_ = platform_.NowMs();
    failure_.clear();
    // A player that cannot begin goes straight to Finish, which reports its failure or shows the
    // end card.
    if (!game_->player->Begin()) Finish();
}

void ReplayWatch::SetPaused(bool paused) {
    // Ignored outside Playing, so the end card is never covered by "Paused".
    if (paused_ == paused || phase_ != Phase::Playing) return;
    paused_ = paused;
    if (paused_) {
        platform_.BackBuffer().SetPictureShown(true);
        Centred(platform_.BackBuffer(), game_->form.FontName, 20, 280, "Paused");
        platform_.Flip();
    }
}

void ReplayWatch::Restart() {
    paused_ = false;
    // Restart also clears any hold, so the new game plays to its end.
    left_ = false;
    held_ = false;
    holdAt_.reset();
    Begin();
}

void ReplayWatch::Leave() {
    left_ = true;
    phase_ = Phase::Over;
}

void ReplayWatch::HandleEvents() {
    // Only the viewer's own keys are read: the recorded game gets the recorded input.
    while (std::optional<Event> e = platform_.NextEvent()) {
        const bool closing = std::holds_alternative<ev::Close>(*e) || std::holds_alternative<ev::Quit>(*e);
        const auto* key = std::get_if<ev::KeyDown>(&*e);
        // Close, Quit and Escape leave in any phase.
        if (closing || (key && key->vk == vk::Escape)) {
            Leave();
        } else if (phase_ == Phase::EndCard) {
            if (options_.anyInputLeavesCard && (key || std::holds_alternative<ev::MouseDown>(*e))) Leave();
        } else if (key && key->vk == vk::Space) {
            SetPaused(!paused_);
        }
        // Event reading stops once over, so later events stay queued for whoever reads the
        // platform next.
        if (phase_ == Phase::Over) return;
    }
}

void ReplayWatch::PlayDue() {
    const uint64_t now = platform_.NowMs();
    // The elapsed time is capped at 100 ms: a two-second gap adds only 100. It is taken even while
    // paused, so resuming does not jump ahead.
    const uint64_t step = now - lastNow_ < kMaxStepMs ? now - lastNow_ : kMaxStepMs;
    lastNow_ = now;
    if (paused_ || held_) return;
    // With fast set, directions are not polled at all; otherwise the viewer's own Right key on the
    // real platform speeds play. A 16 ms step then adds 128 ms.
    playMs_ += step * (fast_ || platform_.PollDirections().right ? kFastForward : 1);
    Player& player = *game_->player;
    Surface& surface = platform_.BackBuffer();
    // Calls between ticks come at once; a tick waits for its time. Of the
    // ticks due in one step only the last one's picture can be seen.
    while (!player.Done()) {
        // The hold is checked before every call, so play stops exactly at the held tick count.
        if (holdAt_ && player.Ticks() >= *holdAt_) {
            held_ = true;
            return;
        }
        // When the next call is not a tick there is no elapsed value, and it is stepped at once.
        const std::optional<int> tick = player.NextTickElapsed();
        if (tick) {
            // GameMs 500 with a tick of 3 gives 530; if playMs_ is 528 the loop waits.
            const uint64_t due = player.GameMs() + static_cast<uint64_t>(*tick) * 10;
            if (due > playMs_) break;
            // With playMs_ at 545, a tick due at 530 is not last (540 ≤ 545) and its picture is
            // hidden; the one due at 540 is last (550 > 545) and is shown.
            const bool last = due + 10 > playMs_ || (holdAt_ && player.Ticks() + 1 >= *holdAt_);
            if (!last) surface.SetPictureShown(false);
        }
        player.Step();
    }
    if (player.Done()) Finish();
}

void ReplayWatch::Finish() {
    const Player& player = *game_->player;
    if (!player.Failure().empty()) {
        Fail("The replay " + name_ + " went otherwise than recorded: " + player.Failure());
        return;
    }
    // The end card: the final score over the last picture.
    game_->layer.SetOverlay(nullptr);
    Surface& s = platform_.BackBuffer();
    s.SetPictureShown(true);
    const std::string& font = game_->form.FontName;
    Centred(s, font, 28, 200, "Replay over");
    Centred(s, font, 22, 250,
            std::to_string(game_->form.Score) + " points, level " + std::to_string(game_->form.Level));
    platform_.Flip();
    phase_ = Phase::EndCard;
    // An endCardMs of 0 leaves cardUntil_ at 0, which never expires, so the card stays until left.
    cardUntil_ = options_.endCardMs ? platform_.NowMs() + options_.endCardMs : 0;
}

void ReplayWatch::Fail(const std::string& message) {
    game_->layer.SetOverlay(nullptr);
    failure_ = message;
    // Failure skips the end card and ends the watch at once.
    phase_ = Phase::Over;
}

void ReplayWatch::Step() {
    HandleEvents();
    switch (phase_) {
        case Phase::Playing: PlayDue(); break;
        case Phase::EndCard:
            if (cardUntil_ && platform_.NowMs() >= cardUntil_) phase_ = Phase::Over;
            break;
        case Phase::Over: break;
    }
}

}  // namespace kp::replay
