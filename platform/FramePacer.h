#pragma once
// Which ticks' pictures a display can ever show. The world ticks every 10 ms
// whatever the display does; a display refreshing `hz` times a second shows,
// at each refresh, the last picture finished before it. A tick's picture is
// worth drawing only when a refresh falls between it and the next tick;
// otherwise the next tick replaces it before anyone could see it.
//
// Refreshes are taken to fall on a fixed grid (k * 1000 / hz ms): the true
// phase of the display's refresh is not known without waiting for it, and
// the count per second is what matters for the cost.
#include <cstdint>

namespace kp {

class FramePacer {
public:
    static constexpr int kTickMs = 10;

    // 0 draws every tick (a screen at 100 Hz or more also sees every tick).
    void SetRefreshRate(int hz) { hz_ = hz > 0 ? hz : 0; }
    int RefreshRate() const { return hz_; }

    // Asked as the picture of a tick is presented at `nowMs`: whether the
    // picture of the next tick, about one tick later, will be shown.
    bool NextTickShown(uint64_t nowMs) const { return Shown(nowMs + kTickMs); }

    // Whether a refresh falls in (tickMs, tickMs + one tick].
    bool Shown(uint64_t tickMs) const {
        if (hz_ == 0 || hz_ * kTickMs >= 1000) return true;
        const uint64_t hz = static_cast<uint64_t>(hz_);
        return (tickMs + kTickMs) * hz / 1000 > tickMs * hz / 1000;
    }

private:
    int hz_ = 0;
};

}  // namespace kp
