/*
 * Replays a recorded game into an ordinary form and runner. Begin enters the game screen while the
 * replay layer answers reads from the stream, then checks the resulting start against the file.
 * Step makes one recorded call at a time: it refuses implausible timing before the call, and after
 * it checks the layer's failure, the checkpoint hashes and the end of the game. Every fault goes
 * through Fail, which keeps only the first reason and detaches the stream, so later Step calls
 * return false.
 */
#include "replay/Player.h"

#include "replay/GameState.h"
#include "replay/ServiceProtocol.h"

namespace kp::replay {

// Sets the global form, shows the window and ends on screen 2 with the runner active, the state
// Begin starts from before it enters the game screen.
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

// reader_ reads file_.stream through the stored reference, so the file must outlive the Player.
Player::Player(TMainForm& form, Runner& runner, ReplayPlatform& layer, const ReplayFile& file)
    : form_(form), runner_(runner), layer_(layer), file_(file), reader_(file_.stream) {}

// Leaves the shared layer with no source and no noted failure, so a later game on it reads
// normally.
Player::~Player() {
    layer_.SetSource(nullptr);
    layer_.ClearFailure();
}

void Player::Fail(Fault fault, const std::string& why) {
    // Only the first reason and kind are kept; each later call still stops play and detaches the
    // stream.
    if (failure_.empty()) {
        failure_ = why;
        fault_ = fault;
    }
    done_ = true;
    layer_.SetSource(nullptr);
}

bool Player::Begin() {
    MainForm = &form_;
    try {
        // Any screen but the game's is left the same way as the menu is.
        if (form_.Screen != 2) form_.GotoScreen(2);
        // The player's surroundings go in before the game screen is entered, so entering it starts
        // from them.
        PutSurroundings(form_, file_.start.fields);
        layer_.ClearFailure();
        // The stream is attached only while the game screen is entered, so that entry's reads come
        // from the stream in the order the recorder wrote them. It is detached again so the checks
        // below read the form without drawing from it.
        layer_.SetSource(&reader_);
        form_.GotoScreen(3);
        layer_.SetSource(nullptr);
        if (!layer_.Failure().empty()) {
            Fail(Fault::Desync, "the game started otherwise than recorded: " + layer_.Failure());
            return false;
        }
        // A start state off the game screen would play menus, which may write settings.
        if (form_.Screen != 3 || form_.Terminated) {
            Fail(Fault::Start, "the replay's start state is not a game in progress");
            return false;
        }
        // Every other start value must equal what the game computed itself; any difference refuses
        // the replay.
        if (const std::string diff = StartDifference(form_, file_.start.fields); !diff.empty()) {
            Fail(Fault::Start, diff);
            return false;
        }
        runner_.SetActive(file_.start.active);
    } catch (const ReplayError& e) {
        Fail(Fault::Start, e.what());
        return false;
    } catch (const std::exception& e) {
        Fail(Fault::Desync, e.what());
        return false;
    }
    layer_.SetSource(&reader_);
    // A stream that ends with the start leaves nothing to step, so the game is finished here and
    // Step returns false at once.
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

bool Player::TimeIsPlausible(const Call& call) {
    const std::string at = " (tick " + std::to_string(ticks_) + ")";
    switch (call.kind) {
        case Call::Tick:
            // Fail returns nothing, so the comma makes each refusal return false.
            if (!runner_.Ticking()) return Fail(Fault::Time, "the replay ticks a game that does not run" + at), false;
            // A period is 10 ms, so the cap of 50 periods allows ticks of up to 500 ms.
            if (call.value > kMaxTickPeriods)
                return Fail(Fault::Time, "a tick of " + std::to_string(call.value * 10) + " ms is no machine running the game" + at), false;
            // Example: at 1000 ticks run, 200 + 1000 / 10 * 1 = 300 late ticks are allowed, and
            // the 301st fails.
            if (call.value > 1 && ++lateTicks_ > kLateTicksAllowed + ticks_ / 10 * kLateTicksPerTen)
                return Fail(Fault::Time, "more late ticks than a busy machine makes (" + std::to_string(lateTicks_) + ")" + at), false;
            return true;
        case Call::Pass:
            if (runner_.Ticking()) return Fail(Fault::Time, "the replay lets time pass without ticks while the game runs" + at), false;
            return true;
        case Call::Event:
            if (std::holds_alternative<ev::Deactivate>(call.event) && ++focusLosses_ > kMaxFocusLosses)
                return Fail(Fault::Time, "the game lost the focus more than " + std::to_string(kMaxFocusLosses) + " times" + at), false;
            if (const auto* c = std::get_if<ev::Challenge>(&call.event)) {
                if (challenge_) return Fail(Fault::Challenge, "the replay takes a second challenge" + at), false;
                if (ticks_ > protocol::kChallengeTicksMax)
                    return Fail(Fault::Challenge, "the challenge came later than " + std::to_string(protocol::kChallengeTicksMax) + " ticks into the game" + at), false;
                if (!protocol::IsChallengeText(c->Text())) return Fail(Fault::Challenge, "the replay holds a malformed challenge"), false;
                // The tick count and game time at the challenge are kept for the caller to check
                // against the service.
                challenge_ = std::string(c->Text());
                challengeTick_ = ticks_;
                challengeMs_ = gameMs_;
            }
            return true;
    }
    return true;
}

bool Player::Step() {
    if (done_) return false;
    MainForm = &form_;
    Call call;
    try {
        call = reader_.NextCall();
    } catch (const ReplayError& e) {
        Fail(Fault::Desync, e.what());
        return false;
    }
    // Checked before the call runs, so a refused call never reaches the game.
    if (!TimeIsPlausible(call)) return false;
    switch (call.kind) {
        case Call::Tick:
            runner_.Tick(call.value);
            ++ticks_;
            break;
        case Call::Pass:
            runner_.Pass(call.value);
            passedMs_ += static_cast<uint64_t>(call.value) * 10;
            break;
        case Call::Event: runner_.Dispatch(call.event); break;
    }
    if (call.kind != Call::Event) {
        // Ticks and passes both add to game time at 10 ms a period; events add nothing.
        gameMs_ += static_cast<uint64_t>(call.value) * 10;
        if (ticks_ > kMaxTicks || gameMs_ > kMaxGameMs)
            return Fail(Fault::Limits, "the replay runs past the longest game a replay may hold"), false;
    }
    // Any failure the layer noted during this call stops play as a desync.
    if (!layer_.Failure().empty()) return Fail(Fault::Desync, "the game went otherwise than recorded: " + layer_.Failure()), false;
    // Example: after tick 1000, n is 2 and the hash must equal checkpoints[1]. A game that ticks
    // past the recorded checkpoints finds none and fails at once.
    if (call.kind == Call::Tick && ticks_ % kCheckpointTicks == 0) {
        const uint32_t n = ticks_ / kCheckpointTicks;
        const bool recorded = n <= file_.end.checkpoints.size();
        if (!recorded || file_.end.checkpoints[n - 1] != StateHash(form_)) {
            firstDiff_ = n;
            return Fail(Fault::Desync, "the game drifted from the recording at checkpoint " + std::to_string(n) +
                                           " (tick " + std::to_string(n * kCheckpointTicks) + ")"),
                   false;
        }
    }
    // Taken before the end check: a stream that ends on the call that leaves the game finishes
    // normally, while calls that follow it are refused.
    const bool left = form_.Screen != 3 || form_.Terminated;
    if (reader_.AtEnd()) {
        Finish();
        return false;
    }
    if (left) return Fail(Fault::Desync, "the replay goes on after its game ended"), false;
    return true;
}

void Player::Finish() {
    done_ = true;
    layer_.SetSource(nullptr);
    // The hash is taken with the stream detached, for a caller to compare with the file's endHash.
    endHash_ = StateHash(form_);
}

}  // namespace kp::replay
