/*
 * Timers keep an absolute due time on the game clock that their TimerSet lends them. The runner
 * asks NextDue for the earliest timer, moves the clock there and calls Fire. Fire schedules the
 * next period from the due time, not from the clock.
 */
#include "app/Timers.h"


namespace kp {

void TTimer::SetEnabled(bool on) {
    if (on && !enabled_) due_ = (clock_ ? clock_->NowMs() : 0) + static_cast<uint64_t>(interval_);
    enabled_ = on;
}

void TTimer::SetInterval(int ms) {
    interval_ = ms;
    if (enabled_) due_ = (clock_ ? clock_->NowMs() : 0) + static_cast<uint64_t>(interval_);
}

uint64_t TTimer::Remaining() const {
    if (!enabled_) return 0;
    const uint64_t now = clock_ ? clock_->NowMs() : 0;
    return due_ > now ? due_ - now : 0;
}

void TTimer::SetRemaining(uint64_t ms) {
    enabled_ = true;
    due_ = (clock_ ? clock_->NowMs() : 0) + ms;
}

void TimerSet::Add(TTimer& timer) {
    timer.clock_ = &clock_;
    timers_.push_back(&timer);
}

TTimer* TimerSet::NextDue(uint64_t upTo) const {
    TTimer* best = nullptr;
    for (TTimer* t : timers_)
        if (t->enabled_ && t->due_ <= upTo && (!best || t->due_ < best->due_)) best = t;
    return best;
}

void TimerSet::Fire(TTimer& timer) {
    const uint64_t firedAt = timer.due_;
    // A zero or negative interval counts as 1 ms, so NextDue cannot keep returning the same timer
    // at one unchanging time.
    timer.due_ = firedAt + static_cast<uint64_t>(timer.interval_ > 0 ? timer.interval_ : 1);
    if (timer.OnTimer) timer.OnTimer();
}

}  // namespace kp
