#pragma once
// Records every game: watches the calls the message loop makes into the game
// and the values the game reads through the replay layer, starts a record
// when a call takes the game to its game screen and closes it when a call
// leaves it (game over, the exit question, the window closed).
#include <functional>
#include <optional>
#include <string>

#include "app/Runner.h"
#include "replay/ReplayFile.h"
#include "replay/ReplayPlatform.h"

namespace kp::replay {

class Recorder final : public RunnerTap, public ReadSink {
public:
    using Finished = std::function<void(ReplayFile&&)>;

    // `dataDir`: where the game loads its data from (its fingerprint goes
    // into every replay; taken at the first game's end, not at start-up).
    Recorder(TMainForm& form, ReplayPlatform& layer, std::string dataDir, Finished finished);
    ~Recorder() override;

    bool Recording() const { return recording_; }
    // The game in progress was changed from outside (the test driver's
    // set and spawn): its replay says so and proves nothing.
    void MarkAltered() { if (recording_) altered_ = true; }
    // Stops listening; a game in progress is dropped.
    void Detach();

    // Told as a game starts being recorded, and as its record closes (with
    // the file, before it goes to `finished`).
    void SetGameWatch(std::function<void()> started, std::function<void(const ReplayFile&)> ended) {
        started_ = std::move(started);
        ended_ = std::move(ended);
    }

    // RunnerTap
    void BeforeEvent(const Event& event) override;
    void BeforeTick(int elapsed) override;
    void BeforePass(int periods) override;
    void AfterCall() override;

    // ReadSink
    void Took(ReadKind kind, const ReadValue& value) override {
        if (Wanted()) writer_.Read(kind, value);
    }

private:
    void BeforeCall(const Call& call);
    // Reads count while a game is recorded, and in the call that starts one
    // from the moment the game screen is entered.
    bool Wanted() const { return inCall_ && (recording_ || form_.Screen == 3); }
    void Finish();

    TMainForm& form_;
    ReplayPlatform& layer_;
    std::string dataDir_;
    Finished finished_;

    std::function<void()> started_;
    std::function<void(const ReplayFile&)> ended_;

    bool inCall_ = false;
    Call::Kind callKind_ = Call::Tick;
    int callPeriods_ = 0;
    bool recording_ = false;
    bool altered_ = false;
    uint8_t screenBefore_ = 0;
    bool activeBefore_ = true;
    bool active_ = true;

    StreamWriter writer_;
    ReplayFile file_;
};

}  // namespace kp::replay
