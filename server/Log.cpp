#include "server/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kp::scores {

namespace {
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

Log::Log(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}

void Log::Line(std::string_view text) {
    std::string line = Timestamp();
    line += ' ';
    line += text;
    line += '\n';
    std::lock_guard lock(mutex_);
    if (sink_) {
        sink_(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace kp::scores
