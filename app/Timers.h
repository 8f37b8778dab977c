#pragma once
// Window-message timers: an interval, an enabled switch and a handler; they
// fire on the game's one thread between ticks.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/GameClock.h"

namespace kp {

class TTimer {
public:
    TTimer(std::string name, int interval) : name_(std::move(name)), interval_(interval) {}

    const std::string& Name() const { return name_; }
    int Interval() const { return interval_; }
    bool Enabled() const { return enabled_; }
    // Switching on (or changing the interval of a running timer) starts its count afresh.
    void SetEnabled(bool on);
    void SetInterval(int ms);
    uint64_t Due() const { return due_; }
    // Milliseconds of game time until it fires; 0 when it is off.
    uint64_t Remaining() const;
    // Puts a running timer back where it stood: on, due in `ms`.
    void SetRemaining(uint64_t ms);

    std::function<void()> OnTimer;

private:
    friend class TimerSet;
    std::string name_;
    int interval_;
    bool enabled_ = false;
    uint64_t due_ = 0;
    const GameClock* clock_ = nullptr;
};

class TimerSet {
public:
    explicit TimerSet(const GameClock& clock) : clock_(clock) {}
    void Add(TTimer& timer);
    // The timer due first at or before `upTo` (ties in the order added), or null.
    TTimer* NextDue(uint64_t upTo) const;
    // Fires it and schedules its next period.
    void Fire(TTimer& timer);
    const std::vector<TTimer*>& All() const { return timers_; }

private:
    const GameClock& clock_;
    std::vector<TTimer*> timers_;
};

}  // namespace kp
