// Clearing up, on a thread of its own, now and then while the service runs.
#include "server/ServiceImpl.h"

namespace kp::scores {

namespace {

// Used-marks are kept an hour past their token's end, against clocks that
// disagree between instances.
constexpr int64_t kUsedMarkSlackSeconds = 3600;
constexpr int64_t kDayMs = 24 * 60 * 60 * 1000;

}  // namespace

void ScoreService::Impl::Maintenance() {
    std::unique_lock lock(maintenanceMutex);
    for (;;) {
        const int64_t now = config.clock();
        // Used-marks of long-expired tokens can go: the tokens are refused
        // by their age alone.
        try {
            store.ForgetUsedBefore(now - kUsedMarkSlackSeconds);
        } catch (const std::exception& e) {
            log.Line(std::string("error: forgetting old tokens failed: ") + e.what());
        }
        // A replay is kept for watching only while it proves a row on the
        // table; any other (waiting for ever, refused, of a row taken off)
        // is strangers' data we have no use for after a while.
        try {
            const std::string days = std::to_string(config.replayRetentionDays);
            const int64_t dropped = store.DropReplaysBefore(now - int64_t{config.replayRetentionDays} * 86400, now,
                                                            "not verified within " + days + " days");
            if (dropped > 0)
                log.Line("dropped " + std::to_string(dropped) + " replay(s) older than " + days +
                         " days that prove no row of the table");
        } catch (const std::exception& e) {
            log.Line(std::string("error: dropping old replays failed: ") + e.what());
        }
        // End reports count only for challenges young enough to be taken;
        // a day past that they are of games long uploaded or never.
        try {
            const int64_t dropped = store.ForgetEndReportsBefore(config.clockMs() - kEndReportMaxAgeMs - kDayMs);
            if (dropped > 0) log.Line("forgot " + std::to_string(dropped) + " end report(s) of old challenges");
        } catch (const std::exception& e) {
            log.Line(std::string("error: forgetting old end reports failed: ") + e.what());
        }
        if (maintenanceWake.wait_for(lock, config.maintenanceEvery, [this] { return stopping; })) return;
    }
}

}  // namespace kp::scores
