#include "server/Metrics.h"

#include <cstdio>

namespace kp::scores {

void MetricHeader(std::string& out, const std::string& name, const char* type, const char* help) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void MetricLine(std::string& out, const std::string& name, const std::string& labels, double value) {
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", value);
    out += name;
    if (!labels.empty()) out += "{" + labels + "}";
    out += " ";
    out += number;
    out += "\n";
}

void Metrics::Answered(const char* kind, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++answers_[{kind, status}];
    Latency& l = latency_[kind];
    size_t i = 0;
    while (i < kBuckets.size() && seconds > kBuckets[i]) ++i;
    if (i < kBuckets.size()) ++l.buckets[i];
    ++l.count;
    l.sum += seconds;
}

std::string Metrics::Text() const {
    std::lock_guard lock(mutex_);
    std::string out;
    const std::string requests = "kelpmoor_scores_requests_total";
    MetricHeader(out, requests, "counter", "Answers given, by kind of request and HTTP status.");
    for (const auto& [key, count] : answers_)
        MetricLine(out, requests, "kind=\"" + key.first + "\",status=\"" + std::to_string(key.second) + "\"",
                   static_cast<double>(count));
    const std::string duration = "kelpmoor_scores_request_duration_seconds";
    MetricHeader(out, duration, "histogram",
                 "Time from a request read whole to its answer, by kind (0 for one refused before).");
    for (const auto& [kind, l] : latency_) {
        uint64_t cumulative = 0;
        for (size_t i = 0; i < kBuckets.size(); ++i) {
            cumulative += l.buckets[i];
            char le[24];
            std::snprintf(le, sizeof le, "%g", kBuckets[i]);
            MetricLine(out, duration + "_bucket", "kind=\"" + kind + "\",le=\"" + le + "\"",
                       static_cast<double>(cumulative));
        }
        MetricLine(out, duration + "_bucket", "kind=\"" + kind + "\",le=\"+Inf\"", static_cast<double>(l.count));
        MetricLine(out, duration + "_sum", "kind=\"" + kind + "\"", l.sum);
        MetricLine(out, duration + "_count", "kind=\"" + kind + "\"", static_cast<double>(l.count));
    }
    return out;
}

}  // namespace kp::scores
