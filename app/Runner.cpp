#include "app/Runner.h"

#include <algorithm>
#include <exception>

namespace kp {

template <class F>
void Runner::Guard(F&& action) {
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
                    if (!active_) {
                        active_ = true;
                        lastTickMs_ = platform_.NowMs();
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
}

void Runner::FireTimersUntil(uint64_t ms, bool moveClock) {
    while (!form_.Terminated) {
        TTimer* due = form_.Timers.NextDue(ms);
        if (!due) break;
        if (moveClock && due->Due() > platform_.NowMs()) platform_.WaitUntil(due->Due());
        FireTimer(*due);
        DispatchPending();
    }
    if (moveClock && ms > platform_.NowMs()) platform_.WaitUntil(ms);
}

void Runner::FireTimer(TTimer& timer) {
    if (tap_) {
        const auto& all = form_.Timers.All();
        tap_->BeforeTimer(static_cast<int>(std::find(all.begin(), all.end(), &timer) - all.begin()));
    }
    Guard([&] { form_.Timers.Fire(timer); });
    if (tap_) tap_->AfterCall();
}

void Runner::Tick(int elapsedTicks) {
    if (!active_ || !form_.DXTimerEnabled || form_.Terminated) return;
    const int elapsed = elapsedTicks < 1 ? 1 : elapsedTicks;
    ++ticksRun_;
    if (tap_) tap_->BeforeTick(elapsed);
    Guard([&] { form_.DXTimerTimer(elapsed); });
    if (tap_) tap_->AfterCall();
}

void Runner::TickIfDue() {
    const uint64_t now = platform_.NowMs();
    if (!active_ || !form_.DXTimerEnabled) {
        lastTickMs_ = now;
        return;
    }
    if (now < lastTickMs_ + 10) return;
    const uint64_t periods = (now - lastTickMs_) / 10;
    lastTickMs_ += periods * 10;
    Tick(static_cast<int>(periods));
}

void Runner::Run() {
    while (!form_.Terminated) {
        DispatchPending();
        FireTimersUntil(platform_.NowMs(), false);
        TickIfDue();
        if (form_.Terminated) break;
        // Sleep until the next tick or timer, or until a message arrives.
        uint64_t next = lastTickMs_ + 10;
        if (TTimer* t = form_.Timers.NextDue(UINT64_MAX); t && t->Due() < next) next = t->Due();
        if (!active_ || !form_.DXTimerEnabled) next = platform_.NowMs() + 10;
        platform_.WaitUntil(next);
    }
}

}  // namespace kp
