#pragma once
// Counts of answers by kind and status and their latencies, written in the
// Prometheus text format for the admin listener's /metrics.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace kp::scores {

class Metrics {
public:
    void Answered(const char* kind, int status, double seconds);

    // kelpmoor_scores_requests_total and kelpmoor_scores_request_duration_seconds.
    std::string Text() const;

    // Upper bounds of the latency buckets, in seconds.
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1,    5};

private:
    struct Latency {
        std::array<uint64_t, kBuckets.size()> buckets{};  // not cumulative here
        uint64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, uint64_t> answers_;
    std::map<std::string, Latency> latency_;
};

// One line of the text format: NAME{LABELS} VALUE.
void MetricLine(std::string& out, const std::string& name, const std::string& labels, double value);
void MetricHeader(std::string& out, const std::string& name, const char* type, const char* help);

}  // namespace kp::scores
