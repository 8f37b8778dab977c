/*
 * Turns platform events and elapsed platform milliseconds into calls on the main form. Events go
 * through Dispatch to one handler per event type. Time goes through TickIfDue or StepFrame, which
 * count whole 10-ms periods since lastTickMs_ and hand them to Advance; Advance picks a frame tick
 * or a tickless pass. Both kinds of time step move the game clock through MoveClock, which fires
 * due timers before the tick runs.
 */
#include "app/Runner.h"

#include <exception>

namespace kp {

template <class F>
void Runner::Guard(F&& action) {
    // Only std::exception is caught; its message goes to ReportError and the loop carries on.
    try {
        action();
    } catch (const std::exception& e) {
        form_.ReportError(e.what());
    }
}

void Runner::Start() {
    platform_.SetApplicationTitle("Kelpmoor Raid");
    form_.FormCreate();
    platform_.ShowWindow("KelpmoorRaid", 794, 600);
    form_.DXDrawInitializing();
    form_.DXDrawInitialize();
    lastTickMs_ = platform_.NowMs();
    active_ = true;
    Guard([&] { form_.DXTimerActivate(); });
}

void Runner::Dispatch(const Event& event) {
    if (tap_) tap_->BeforeEvent(event);
    Guard([&] {
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, ev::KeyDown>) {
                    form_.FormKeyDown(e.vk, e.shift);
                } else if constexpr (std::is_same_v<T, ev::MouseMove>) {
                    form_.DXDrawMouseMove(e.x, e.y);
                } else if constexpr (std::is_same_v<T, ev::MouseDown>) {
                    form_.DXDrawMouseDown(e.button, e.x, e.y);
                } else if constexpr (std::is_same_v<T, ev::Close>) {
                    form_.FormClose();
                } else if constexpr (std::is_same_v<T, ev::Activate>) {
                    // Repeated Activate or Deactivate events do nothing, so the frame timer is
                    // toggled only on a real change of state.
                    if (!active_) {
                        active_ = true;
                        form_.DXTimerActivate();
                    }
                } else if constexpr (std::is_same_v<T, ev::Deactivate>) {
                    if (active_) {
                        active_ = false;
                        form_.DXTimerDeactivate();
                    }
                } else if constexpr (std::is_same_v<T, ev::Resize>) {
                    form_.FormResize();
                } else if constexpr (std::is_same_v<T, ev::Quit>) {
                    form_.Terminate();
                } else if constexpr (std::is_same_v<T, ev::PadButton>) {
                    form_.Pad.Button(form_, e.button, e.down);
                } else if constexpr (std::is_same_v<T, ev::PadAxis>) {
                    form_.Pad.Axis(e.axis, e.value);
                } else if constexpr (std::is_same_v<T, ev::Challenge>) {
                    form_.Clock.Mix(e.Text());
                }
            },
            event);
    });
    if (tap_) tap_->AfterCall();
}

void Runner::DispatchPending() {
    while (!form_.Terminated) {
        std::optional<Event> e = platform_.NextEvent();
        if (!e) break;
        Dispatch(*e);
    }
    // Answers to a score being sent come in like messages, after the ones
    // queued with them.
    if (!form_.Terminated) Guard([&] { form_.ScoreExchangeUpkeep(); });
}

void Runner::MoveClock(uint64_t ms) {
    // Timers fire one at a time, earliest first, each with the clock set to its own due time; then
    // the clock lands on the target. For example, at 100 ms moving 30, a timer due at 115 fires at
    // 115 and the clock ends at 130; Fire reschedules it, so a short interval can fire more than
    // once here.
    const uint64_t target = form_.Clock.NowMs() + ms;
    while (!form_.Terminated) {
        TTimer* due = form_.Timers.NextDue(target);
        if (!due) break;
        form_.Clock.MoveTo(due->Due());
        Guard([&] { form_.Timers.Fire(*due); });
    }
    form_.Clock.MoveTo(target);
}

void Runner::Advance(int periods) {
    if (Ticking()) Tick(periods);
    else Pass(periods);
}

void Runner::Tick(int elapsedTicks) {
    if (!Ticking()) return;
    // A tick reports at least one period even when asked for zero or fewer, and the clock moves by
    // that same amount.
    const int elapsed = elapsedTicks < 1 ? 1 : elapsedTicks;
    ++ticksRun_;
    if (tap_) tap_->BeforeTick(elapsed);
    MoveClock(static_cast<uint64_t>(elapsed) * 10);
    // Checked again because a timer fired inside MoveClock may have stopped ticking or ended the
    // game.
    if (Ticking()) Guard([&] { form_.DXTimerTimer(elapsed); });
    if (tap_) tap_->AfterCall();
}

void Runner::Pass(int periods) {
    if (periods < 1 || form_.Terminated) return;
    if (tap_) tap_->BeforePass(periods);
    MoveClock(static_cast<uint64_t>(periods) * 10);
    if (tap_) tap_->AfterCall();
}

void Runner::TickIfDue() {
    const uint64_t now = platform_.NowMs();
    // Leftover milliseconds stay behind in lastTickMs_ for the next call: going from 0 to 37 ms
    // gives 3 periods and leaves lastTickMs_ at 30.
    if (now < lastTickMs_ + 10) return;
    const uint64_t periods = (now - lastTickMs_) / 10;
    lastTickMs_ += periods * 10;
    Advance(static_cast<int>(periods));
}

bool Runner::Step() {
    DispatchPending();
    TickIfDue();
    return !form_.Terminated;
}

bool Runner::StepFrame() {
    DispatchPending();
    for (int n = 1; !form_.Terminated; ++n) {
        const uint64_t now = platform_.NowMs();
        if (now < lastTickMs_ + 10) break;
        // The first kMaxTicksPerFrame - 1 passes advance one period each, and the next takes every
        // period still due. For example, 150 ms late gives nine single ticks and then one tick of
        // six periods.
        const uint64_t periods = n < kMaxTicksPerFrame ? 1 : (now - lastTickMs_) / 10;
        lastTickMs_ += periods * 10;
        Advance(static_cast<int>(periods));
    }
    return !form_.Terminated;
}

void Runner::Run() {
    // Sleep until the next period, or until a message arrives.
    while (Step()) platform_.WaitUntil(lastTickMs_ + 10);
}

}  // namespace kp
