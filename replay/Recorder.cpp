/*
 * Builds a replay from a runner's calls. The Before methods turn each call into one for
 * BeforeCall, which writes it while recording, or otherwise notes the screen and focus and starts
 * a fresh stream. Reads arriving through Took fill that stream. AfterCall then opens a record for
 * a call that entered the game screen, adds a state hash every kCheckpointTicks ticks, and closes
 * the record through Finish when the game screen is left.
 */
#include "replay/Recorder.h"

#include <ctime>

#include "replay/GameState.h"
#include "replay/Verify.h"

namespace kp::replay {

Recorder::Recorder(TMainForm& form, ReplayPlatform& layer, std::string dataDir, Finished finished)
    : form_(form), layer_(layer), dataDir_(std::move(dataDir)), finished_(std::move(finished)) {
    // Registering as the layer's sink is what makes the game's reads arrive in Took.
    layer_.SetSink(this);
}

Recorder::~Recorder() { Detach(); }

void Recorder::Detach() {
    layer_.SetSink(nullptr);
    recording_ = false;
    inCall_ = false;
}

void Recorder::BeforeCall(const Call& call) {
    inCall_ = true;
    callKind_ = call.kind;
    callPeriods_ = call.value;
    if (recording_) {
        writer_.WriteCall(call);
        return;
    }
    // Perhaps this call starts a game: note where things stood, and begin a
    // stream for the reads it makes once it is on the game screen.
    screenBefore_ = form_.Screen;
    activeBefore_ = active_;
    // A call that starts no game leaves its reads in this writer; the next call discards them.
    writer_ = StreamWriter();
}

void Recorder::BeforeEvent(const Event& event) {
    if (std::holds_alternative<ev::Activate>(event)) active_ = true;
    if (std::holds_alternative<ev::Deactivate>(event)) active_ = false;
    Call c;
    c.kind = Call::Event;
    c.event = event;
    BeforeCall(c);
}

void Recorder::BeforeTick(int elapsed) { BeforeCall(Call{Call::Tick, elapsed, {}}); }

void Recorder::BeforePass(int periods) { BeforeCall(Call{Call::Pass, periods, {}}); }

void Recorder::AfterCall() {
    if (!inCall_) return;
    inCall_ = false;
    if (!recording_) {
        // A record opens only when this very call moved the game onto screen 3 without
        // terminating.
        if (screenBefore_ == 3 || form_.Screen != 3 || form_.Terminated) return;
        recording_ = true;
        altered_ = false;
        file_ = ReplayFile();
        file_.start.active = activeBefore_;
        // The starting call itself is not written, only its reads from the game screen on; a
        // player reproduces them by entering that screen.
        file_.start.fields = TakeValues(form_);
        if (started_) started_();
        return;
    }
    if (callKind_ != Call::Event) file_.end.gameMs += static_cast<uint64_t>(callPeriods_) * 10;
    if (callKind_ == Call::Tick) {
        ++file_.end.ticks;
        if (file_.end.ticks % kCheckpointTicks == 0) file_.end.checkpoints.push_back(StateHash(form_));
        // A game longer than any replay may be is not kept.
        if (file_.end.ticks >= kMaxTicks) {
            // Stopping without Finish drops the game: neither watcher nor finished is told of it.
            recording_ = false;
            return;
        }
    }
    if (form_.Screen != 3 || form_.Terminated) Finish();
}

void Recorder::Finish() {
    recording_ = false;
    file_.flags = altered_ ? kAltered : 0;
    file_.gameVersion = KP_VERSION;
    file_.rulesVersion = kRulesVersion;
    file_.dataFingerprint = DataFingerprint(dataDir_);
    file_.recordedAt = static_cast<int64_t>(std::time(nullptr));
    file_.end.score = form_.Score;
    file_.end.level = form_.Level;
    file_.end.endHash = StateHash(form_);
    file_.stream = writer_.Bytes();
    writer_ = StreamWriter();
    // ended_ sees the file before it is moved to finished_, and file_ is reset afterwards.
    if (ended_) ended_(file_);
    if (finished_) finished_(std::move(file_));
    file_ = ReplayFile();
}

}  // namespace kp::replay
