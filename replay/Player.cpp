#include "replay/Player.h"

#include "replay/GameState.h"

namespace kp::replay {

void StartForPlayback(Platform& host, TMainForm& form, Runner& runner) {
    MainForm = &form;
    host.SetApplicationTitle("Kelpmoor Raid");
    host.SetCursor(Cursor::None);
    form.LoadMenuGraphics();
    host.ShowWindow("KelpmoorRaid", 794, 600);
    form.DXDrawInitializing();
    form.DXDrawInitialize();
    runner.SetActive(true);
    form.GotoScreen(2);
}

Player::Player(TMainForm& form, Runner& runner, ReplayPlatform& layer, const ReplayFile& file)
    : form_(form), runner_(runner), layer_(layer), file_(file), reader_(file_.stream) {}

Player::~Player() {
    layer_.SetSource(nullptr);
    layer_.ClearFailure();
}

void Player::Fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
    done_ = true;
    layer_.SetSource(nullptr);
}

bool Player::Begin() {
    MainForm = &form_;
    try {
        // Any screen but the game's is left the same way as the menu is.
        if (form_.Screen != 2) form_.GotoScreen(2);
        form_.Rng.Restore(file_.start.rngBase, file_.start.rngState);
        layer_.ClearFailure();
        layer_.SetSource(&reader_);
        form_.GotoScreen(3);
        layer_.SetSource(nullptr);
        if (!layer_.Failure().empty()) {
            Fail("the game started otherwise than recorded: " + layer_.Failure());
            return false;
        }
        PutValues(form_, file_.start.fields);
        // A start state off the game screen would play menus, which may write settings.
        if (form_.Screen != 3 || form_.Terminated) {
            Fail("the replay's start state is not a game in progress");
            return false;
        }
        runner_.SetActive(file_.start.active);
    } catch (const std::exception& e) {
        Fail(e.what());
        return false;
    }
    layer_.SetSource(&reader_);
    if (reader_.AtEnd()) Finish();
    return true;
}

std::optional<int> Player::NextTickElapsed() const {
    // Peek without disturbing the reader.
    StreamReader copy = reader_;
    try {
        if (copy.AtEnd()) return std::nullopt;
        const Call c = copy.NextCall();
        if (c.kind == Call::Tick) return c.value;
    } catch (const ReplayError&) {
    }
    return std::nullopt;
}

bool Player::Step() {
    if (done_) return false;
    MainForm = &form_;
    Call call;
    try {
        call = reader_.NextCall();
    } catch (const ReplayError& e) {
        Fail(e.what());
        return false;
    }
    switch (call.kind) {
        case Call::Tick: {
            const uint64_t before = runner_.TicksRun();
            runner_.Tick(call.value);
            if (runner_.TicksRun() == before) return Fail("the replay ticks a game that does not run"), false;
            ++ticks_;
            gameMs_ += static_cast<uint64_t>(call.value) * 10;
            if (ticks_ > kMaxTicks) return Fail("the replay runs past the longest game a replay may hold"), false;
            break;
        }
        case Call::Timer: {
            const auto& all = form_.Timers.All();
            if (call.value >= static_cast<int>(all.size())) return Fail("the replay fires a timer the game lacks"), false;
            runner_.FireTimer(*all[static_cast<size_t>(call.value)]);
            break;
        }
        case Call::Event: runner_.Dispatch(call.event); break;
    }
    if (!layer_.Failure().empty()) return Fail("the game went otherwise than recorded: " + layer_.Failure()), false;
    if (call.kind == Call::Tick && ticks_ % kCheckpointTicks == 0) {
        const uint32_t n = ticks_ / kCheckpointTicks;
        const bool recorded = n <= file_.end.checkpoints.size();
        if (!firstDiff_ && (!recorded || file_.end.checkpoints[n - 1] != StateHash(form_))) firstDiff_ = n;
    }
    const bool left = form_.Screen != 3 || form_.Terminated;
    if (reader_.AtEnd()) {
        Finish();
        return false;
    }
    if (left) return Fail("the replay goes on after its game ended"), false;
    return true;
}

void Player::Finish() {
    done_ = true;
    layer_.SetSource(nullptr);
    endHash_ = StateHash(form_);
}

}  // namespace kp::replay
