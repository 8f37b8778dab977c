#pragma once
// Drives the main window the way the original's message loop did: window
// messages and message timers between ticks, and the 10-ms frame tick while
// the application is active.
#include <cstdint>

#include "app/MainForm.h"

namespace kp {

// Sees each call the loop makes into the game, before and after it, such as
// the recorder of replays.
class RunnerTap {
public:
    virtual ~RunnerTap() = default;
    virtual void BeforeEvent(const Event& event) = 0;
    virtual void BeforeTimer(int index) = 0;  // index in the form's timer set
    virtual void BeforeTick(int elapsed) = 0;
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

    // One window message, handed to its handler.
    void Dispatch(const Event& event);
    // Every queued message.
    void DispatchPending();
    // Fires message timers due up to `ms`, moving a virtual clock along with them.
    void FireTimersUntil(uint64_t ms, bool moveClock);
    // One frame tick with the given elapsed count, if the frame timer runs.
    void Tick(int elapsedTicks);
    // Runs a tick if at least 10 ms have passed since the last one.
    void TickIfDue();

    void SetTap(RunnerTap* tap) { tap_ = tap; }
    // The application's activation as a replay found it, without telling the game.
    void SetActive(bool active) { active_ = active; }
    // Fires one timer of the form's set, as the loop does when it is due.
    void FireTimer(TTimer& timer);

    uint64_t LastTickMs() const { return lastTickMs_; }
    void SetLastTickMs(uint64_t ms) { lastTickMs_ = ms; }
    bool Active() const { return active_; }
    uint64_t TicksRun() const { return ticksRun_; }

    // Errors the game does not handle itself reach the player as a message
    // (each distinct one once: TMainForm::ReportError).
    template <class F>
    void Guard(F&& action);

private:
    Platform& platform_;
    TMainForm& form_;
    RunnerTap* tap_ = nullptr;
    bool active_ = true;
    uint64_t lastTickMs_ = 0;
    uint64_t ticksRun_ = 0;
};

}  // namespace kp
