#include "server/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kp::scores {

namespace {

// Beyond this much unwritten text (the disk has stalled) lines are dropped
// and counted, rather than memory growing without end.
constexpr size_t kMaxPending = 8 << 20;
// Lines are written this often, or as soon as this much is pending.
constexpr auto kWriteEvery = std::chrono::milliseconds(50);
constexpr size_t kWakeAt = 64 << 10;

std::string Timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[40];
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buffer + n, sizeof buffer - n, ".%03dZ", static_cast<int>(ms));
    return buffer;
}

}  // namespace

Log::Log(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {
    if (!sink_) writer_ = std::thread([this] { Write(); });
}

Log::~Log() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void Log::Line(std::string_view text) {
    std::string line = Timestamp();
    line += ' ';
    line += text;
    line += '\n';
    std::lock_guard lock(mutex_);
    if (sink_) {
        sink_(line);
        return;
    }
    if (pending_.size() + line.size() > kMaxPending) {
        ++dropped_;
        return;
    }
    pending_ += line;
    // The writer looks every kWriteEvery by itself: a wake-up per line would
    // cost the serving threads more than the line.
    if (pending_.size() >= kWakeAt) wake_.notify_one();
}

void Log::Write() {
    std::string batch;
    for (;;) {
        size_t dropped = 0;
        bool stop = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, kWriteEvery, [this] { return stopping_ || pending_.size() >= kWakeAt; });
            batch.swap(pending_);
            dropped = dropped_;
            dropped_ = 0;
            stop = stopping_ && batch.empty();
        }
        if (dropped > 0)
            batch = Timestamp() + " warning: " + std::to_string(dropped) + " log lines dropped: output too slow\n" +
                    batch;
        if (!batch.empty()) {
            std::fwrite(batch.data(), 1, batch.size(), stdout);
            std::fflush(stdout);
            batch.clear();
        }
        if (stop) return;
    }
}

}  // namespace kp::scores
