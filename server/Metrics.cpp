/*
 * Counts answers by request kind and HTTP status and keeps a latency histogram per kind, all in
 * relaxed atomics, so Answered takes no lock from any network thread; Text renders them in the
 * Prometheus text format. The kinds are fixed when the Metrics is built, with "other" last to
 * catch any kind not listed, and a status not in kStatuses falls into its last slot. Text reads
 * counters that may still be moving, so the figures of one call need not agree to the last count.
 */
#include "server/Metrics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kp::scores {

// Writes the HELP and TYPE lines that precede a metric's samples.
void MetricHeader(std::string& out, const std::string& name, const char* type, const char* help) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// %.17g prints a double with enough digits to read back the same value; braces appear only when
// there are labels, e.g. name x, labels kind="a", value 3 gives x{kind="a"} 3.
void MetricLine(std::string& out, const std::string& name, const std::string& labels, double value) {
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", value);
    out += name;
    if (!labels.empty()) out += "{" + labels + "}";
    out += " ";
    out += number;
    out += "\n";
}

namespace {

// Scans only up to the first zero entry, so zeros end the list; a status not found maps to the
// last slot, the one Text labels status "0".
size_t StatusIndex(int status) {
    for (size_t i = 0; i < Metrics::kStatuses.size() && Metrics::kStatuses[i] != 0; ++i)
        if (Metrics::kStatuses[i] == status) return i;
    return Metrics::kStatuses.size() - 1;
}

}  // namespace

// Drops duplicates while keeping first-seen order, and moves "other" to the end exactly once, so
// KindIndex's fallback lands on it: {"a","other","a","b"} becomes {"a","b","other"}. One Counters
// is made for each kind.
Metrics::Metrics(std::vector<std::string> kinds) {
    for (std::string& kind : kinds)
        if (kind != "other" && std::find(kinds_.begin(), kinds_.end(), kind) == kinds_.end())
            kinds_.push_back(std::move(kind));
    kinds_.push_back("other");
    counters_ = std::make_unique<Counters[]>(kinds_.size());
}

// The loop stops short of the last entry, so "other" itself and every unknown kind both map to the
// last index.
size_t Metrics::KindIndex(const char* kind) const {
    // A handful of kinds: a scan beats a hash, and takes no lock.
    for (size_t i = 0; i + 1 < kinds_.size(); ++i)
        if (std::strcmp(kind, kinds_[i].c_str()) == 0) return i;
    return kinds_.size() - 1;
}

void Metrics::Answered(const char* kind, int status, double seconds) {
    // A null kind is counted as "other".
    Counters& c = counters_[KindIndex(kind ? kind : "other")];
    c.answers[StatusIndex(status)].fetch_add(1, std::memory_order_relaxed);
    Latency& l = c.latency;
    size_t i = 0;
    while (i < kBuckets.size() && seconds > kBuckets[i]) ++i;
    if (i < kBuckets.size()) l.buckets[i].fetch_add(1, std::memory_order_relaxed);
    l.count.fetch_add(1, std::memory_order_relaxed);
    // The sum is held as whole nanoseconds so it can be added atomically; Text divides by 1e9
    // again.
    l.nanoseconds.fetch_add(static_cast<uint64_t>(seconds * 1e9), std::memory_order_relaxed);
}

std::string Metrics::Text() const {
    std::string out;
    const std::string requests = "kelpmoor_scores_requests_total";
    MetricHeader(out, requests, "counter", "Answers given, by kind of request and HTTP status (0: another status).");
    for (size_t k = 0; k < kinds_.size(); ++k) {
        for (size_t s = 0; s < kStatuses.size(); ++s) {
            const uint64_t count = counters_[k].answers[s].load(std::memory_order_relaxed);
            // Zero counts are skipped, so a kind and status pair appears only once something was
            // answered with it.
            if (count == 0) continue;
            MetricLine(out, requests, "kind=\"" + kinds_[k] + "\",status=\"" + std::to_string(kStatuses[s]) + "\"",
                       static_cast<double>(count));
        }
    }
    const std::string duration = "kelpmoor_scores_request_duration_seconds";
    MetricHeader(out, duration, "histogram",
                 "Time from a request read whole to its answer, by kind (0 for one refused before).");
    for (size_t k = 0; k < kinds_.size(); ++k) {
        const Latency& l = counters_[k].latency;
        const uint64_t count = l.count.load(std::memory_order_relaxed);
        if (count == 0) continue;
        const std::string kind = "kind=\"" + kinds_[k] + "\"";
        uint64_t cumulative = 0;
        // Buckets hold counts per interval; they are summed here because each le sample must count
        // every answer at or below its bound.
        for (size_t i = 0; i < kBuckets.size(); ++i) {
            cumulative += l.buckets[i].load(std::memory_order_relaxed);
            char le[24];
            std::snprintf(le, sizeof le, "%g", kBuckets[i]);
            MetricLine(out, duration + "_bucket", kind + ",le=\"" + le + "\"", static_cast<double>(cumulative));
        }
        MetricLine(out, duration + "_bucket", kind + ",le=\"+Inf\"", static_cast<double>(count));
        MetricLine(out, duration + "_sum", kind,
                   static_cast<double>(l.nanoseconds.load(std::memory_order_relaxed)) / 1e9);
        MetricLine(out, duration + "_count", kind, static_cast<double>(count));
    }
    return out;
}

}  // namespace kp::scores
