// Clearing up, on a thread of its own, now and then while the service runs.
#include "server/ServiceImpl.h"

namespace kp::scores {

namespace {

// Used-marks are kept an hour past their token's end, against clocks that
// disagree between instances.
constexpr int64_t kUsedMarkSlackSeconds = 3600;

}  // namespace

void ScoreService::Impl::Maintenance() {
    // Used-marks of long-expired tokens can go: the tokens are refused by
    // their age alone.
    std::unique_lock lock(maintenanceMutex);
    for (;;) {
        try {
            store.ForgetUsedBefore(config.clock() - kUsedMarkSlackSeconds);
        } catch (const std::exception& e) {
            log.Line(std::string("error: forgetting old tokens failed: ") + e.what());
        }
        if (maintenanceWake.wait_for(lock, std::chrono::minutes(10), [this] { return stopping; })) return;
    }
}

}  // namespace kp::scores
