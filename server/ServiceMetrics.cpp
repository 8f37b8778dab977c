// What the operators' listener tells: whether the database answers, and the
// service's figures in the Prometheus text format.
#include "server/ServiceImpl.h"

namespace kp::scores {

// The check runs on a worker thread, not on the network loop. A read of the single best score is
// the probe: any exception the store throws is logged and answered 503, anything else 200.
void ScoreService::Impl::Health(http::Reply reply) {
    OffLoop(std::move(reply), "healthz", [this] {
        try {
            store.Best(1);
        } catch (const std::exception& e) {
            log.Line(std::string("error: health check: the database failed: ") + e.what());
            return Text(503, "ERR|database unavailable\n");
        }
        return Text(200, "OK\n");
    });
}

// Begins with what metrics.Text() gives, then appends figures read at this moment from the server,
// the work queue, the batch writer, the store and the verifiers; each family's header is written
// once, before its lines.
std::string ScoreService::Impl::MetricsText() {
    std::string out = metrics.Text();
    const http::Stats stats = server.GetStats();
    MetricHeader(out, "kelpmoor_scores_connections_open", "gauge", "Connections open now, by listener.");
    for (const auto& l : stats.listeners)
        MetricLine(out, "kelpmoor_scores_connections_open", "listener=\"" + l.name + "\"",
                   static_cast<double>(l.open));
    MetricHeader(out, "kelpmoor_scores_connections_accepted_total", "counter", "Connections taken, by listener.");
    for (const auto& l : stats.listeners)
        MetricLine(out, "kelpmoor_scores_connections_accepted_total", "listener=\"" + l.name + "\"",
                   static_cast<double>(l.accepted));
    MetricHeader(out, "kelpmoor_scores_connections_refused_total", "counter",
                 "Connections turned away with 503: over the listener's cap, or over the cap per client address.");
    // Two lines per listener: refusals over the listener's cap and over the cap per client
    // address.
    for (const auto& l : stats.listeners) {
        MetricLine(out, "kelpmoor_scores_connections_refused_total", "listener=\"" + l.name + "\",reason=\"total\"",
                   static_cast<double>(l.refusedTotal));
        MetricLine(out, "kelpmoor_scores_connections_refused_total",
                   "listener=\"" + l.name + "\",reason=\"per_address\"", static_cast<double>(l.refusedPerAddress));
    }
    MetricHeader(out, "kelpmoor_scores_connections_timed_out_total", "counter",
                 "Connections ended by a deadline, by what was awaited.");
    // One name for each http::Stalled value, in that enum's order, since the loop indexes this
    // array up to Stalled::Count.
    static constexpr const char* kStalled[] = {"idle", "head", "body", "work", "write"};
    for (int i = 0; i < static_cast<int>(http::Stalled::Count); ++i)
        MetricLine(out, "kelpmoor_scores_connections_timed_out_total", std::string("phase=\"") + kStalled[i] + "\"",
                   static_cast<double>(stats.stalled[i]));
    MetricHeader(out, "kelpmoor_scores_queue_depth", "gauge",
                 "Work waiting or under way: table reads for the worker threads, scores for the next commit.");
    // The read queue adds the worker pool's jobs to the requests waiting in TableReads.
    MetricLine(out, "kelpmoor_scores_queue_depth", "queue=\"read\"",
               static_cast<double>(work.Depth() + tableReads.Waiting()));
    MetricLine(out, "kelpmoor_scores_queue_depth", "queue=\"store\"", static_cast<double>(writer.Depth()));
    // If the store cannot be read, replays stays at zeros: the page is still served, with 0 for
    // the replay and verifying queues, and the failure is logged.
    QueueDepth replays;
    try {
        replays = store.Queue();
    } catch (const std::exception& e) {
        log.Line(std::string("error: reading the replay queue failed: ") + e.what());
    }
    MetricLine(out, "kelpmoor_scores_queue_depth", "queue=\"replay\"", static_cast<double>(replays.queued));
    MetricLine(out, "kelpmoor_scores_queue_depth", "queue=\"verifying\"", static_cast<double>(replays.running));
    MetricHeader(out, "kelpmoor_scores_verifications_total", "counter",
                 "Replays this instance's verifiers finished, by outcome; of the verified, those also bound.");
    // Without a verifier pool on this instance all three outcomes read 0; bound counts a subset of
    // verified, not a third outcome.
    MetricLine(out, "kelpmoor_scores_verifications_total", "outcome=\"verified\"",
               verifiers ? static_cast<double>(verifiers->Verified()) : 0.0);
    MetricLine(out, "kelpmoor_scores_verifications_total", "outcome=\"refused\"",
               verifiers ? static_cast<double>(verifiers->Refused()) : 0.0);
    MetricLine(out, "kelpmoor_scores_verifications_total", "outcome=\"bound\"",
               verifiers ? static_cast<double>(verifiers->Bound()) : 0.0);
    MetricHeader(out, "kelpmoor_scores_uploads_refused_total", "counter",
                 "Replay uploads turned away at the door, by reason.");
    // One line per UploadRefusal, labelled with the name at the same index; relaxed loads are
    // enough, as these are plain counters.
    for (size_t i = 0; i < uploadRefusals.size(); ++i)
        MetricLine(out, "kelpmoor_scores_uploads_refused_total",
                   std::string("reason=\"") + kUploadRefusalNames[i] + "\"",
                   static_cast<double>(uploadRefusals[i].load(std::memory_order_relaxed)));
    MetricHeader(out, "kelpmoor_scores_threads", "gauge", "Threads, by task.");
    MetricLine(out, "kelpmoor_scores_threads", "task=\"network\"", stats.networkThreads);
    MetricLine(out, "kelpmoor_scores_threads", "task=\"read\"", work.Threads());
    // The verify thread count comes from the configuration, not from the pool.
    MetricLine(out, "kelpmoor_scores_threads", "task=\"verify\"", config.verifier.count);
    return out;
}

}  // namespace kp::scores
