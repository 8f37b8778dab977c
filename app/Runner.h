#pragma once
// Drives the main window the way the original's message loop did: window
// messages between ticks, and the 10-ms frame tick while the application is
// active. The loop also keeps the game's own clock: time reaches the game in
// whole 10-ms periods, as a frame tick of so many periods or, while no tick
// runs, as a stretch without one; message timers fire as that clock passes
// their time. So a game depends only on its input and how long each tick and
// each stretch lasted.
#include <cstdint>

#include "app/MainForm.h"

namespace kp {

// Sees each call the loop makes into the game, before and after it, such as
// the recorder of replays.
class RunnerTap {
public:
    virtual ~RunnerTap() = default;
    virtual void BeforeEvent(const Event& event) = 0;
    virtual void BeforeTick(int elapsed) = 0;
    virtual void BeforePass(int periods) = 0;
    virtual void AfterCall() = 0;
};

class Runner {
public:
    Runner(Platform& platform, TMainForm& form) : platform_(platform), form_(form) {}

    // Program entry: title, FormCreate, the window shown, the surface
    // initialised, activation.
    void Start();
    // The message loop of the real game, until the application is told to end.
    void Run();
    // One pass of that loop, without its wait: every queued message, then
    // the tick if one is due; false once the game has ended.
    bool Step();
    // For a host that calls the program once a displayed frame (a browser),
    // 16 or 17 ms apart: messages, then each 10-ms period due as a tick of
    // its own, as a timer firing on time would run them; only a frame far
    // later than that (a hitch) ends with one late tick for the rest.
    bool StepFrame();

    // One window message, handed to its handler.
    void Dispatch(const Event& event);
    // Every queued message, then the answers to a score being sent.
    void DispatchPending();
    // `periods` 10-ms periods pass: a frame tick of that many if the frame
    // timer runs, otherwise a stretch without a tick.
    void Advance(int periods);
    // One frame tick: the game's clock moves by `elapsedTicks` periods (timers
    // due on the way fire), then the tick runs. Only while Ticking().
    void Tick(int elapsedTicks);
    // Time passes without a tick (the application inactive, the surface not
    // initialised): the clock moves and timers fire. Only while !Ticking().
    void Pass(int periods);
    // Advances by the whole 10-ms periods of the platform's clock since the last step.
    void TickIfDue();
    // The frame timer runs: time passes as ticks.
    bool Ticking() const { return active_ && form_.DXTimerEnabled && !form_.Terminated; }

    void SetTap(RunnerTap* tap) { tap_ = tap; }
    // The application's activation as a replay found it, without telling the game.
    void SetActive(bool active) { active_ = active; }

    uint64_t LastTickMs() const { return lastTickMs_; }
    void SetLastTickMs(uint64_t ms) { lastTickMs_ = ms; }
    bool Active() const { return active_; }
    uint64_t TicksRun() const { return ticksRun_; }

    // Errors the game does not handle itself reach the player as a message
    // (each distinct one once: TMainForm::ReportError).
    template <class F>
    void Guard(F&& action);

    static constexpr int kMaxTicksPerFrame = 10;

private:
    // The game's clock moves on by `ms`; each timer due on the way fires at its time.
    void MoveClock(uint64_t ms);

    Platform& platform_;
    TMainForm& form_;
    RunnerTap* tap_ = nullptr;
    bool active_ = true;
    uint64_t lastTickMs_ = 0;
    uint64_t ticksRun_ = 0;
};

}  // namespace kp
