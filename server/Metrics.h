#pragma once
// Counts of answers by kind and status and their latencies, written in the
// Prometheus text format for the admin listener's /metrics. Counting takes
// no lock: every network thread counts every answer.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kp::scores {

class Metrics {
public:
    // The kinds the service gives, from its routes, so a route added later
    // is counted under its own name; an answer of any other kind (a request
    // refused before its route was known) is counted as "other".
    explicit Metrics(std::vector<std::string> kinds);

    void Answered(const char* kind, int status, double seconds);

    // kelpmoor_scores_requests_total and kelpmoor_scores_request_duration_seconds.
    std::string Text() const;

    const std::vector<std::string>& Kinds() const { return kinds_; }

    // Upper bounds of the latency buckets, in seconds.
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1,    5};
    // The statuses the service gives; any other is counted under the last, 0.
    static constexpr std::array<int, 21> kStatuses = {200, 202, 304, 400, 403, 404, 405, 408, 409, 413, 414,
                                                      415, 417, 429, 431, 500, 501, 503, 504, 505, 0};

private:
    struct Latency {
        std::array<std::atomic<uint64_t>, kBuckets.size()> buckets{};  // not cumulative here
        std::atomic<uint64_t> count{0};
        std::atomic<uint64_t> nanoseconds{0};
    };
    struct Counters {
        std::array<std::atomic<uint64_t>, kStatuses.size()> answers{};
        Latency latency;
    };
    size_t KindIndex(const char* kind) const;

    std::vector<std::string> kinds_;  // "other" last
    std::unique_ptr<Counters[]> counters_;
};

// One line of the text format: NAME{LABELS} VALUE.
void MetricLine(std::string& out, const std::string& name, const std::string& labels, double value);
void MetricHeader(std::string& out, const std::string& name, const char* type, const char* help);

}  // namespace kp::scores
