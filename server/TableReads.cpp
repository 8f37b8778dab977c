/*
 * Groups table queries by a key built from every field, so requests for the same query share one
 * store read. Add files the waiter under its key and posts Rounds to the work queue only when no
 * round is under way. Rounds keeps swapping out everything waiting and, for each group, reads
 * rows, total and the named player's best row. It then hands all of that group's waiters the same
 * Snapshot. It clears reading_ only when a swap finds nothing, so a request added mid-round is
 * answered by the next round. FailAll answers every waiter with an error when the post is refused.
 */
#include "server/TableReads.h"

namespace kp::scores {

// Rendered for the first waiter that asks; the group's later waiters, called one after another on
// the same thread, get the cached string.
const std::string& TableReads::Snapshot::Html() {
    if (html.empty()) html = TablePageHtml(view);
    return html;
}

const std::string& TableReads::Snapshot::Json() {
    if (json.empty()) json = TableJson(view);
    return json;
}

bool TableReads::Add(const TableQuery& query, Waiter waiter) {
    {
        std::lock_guard lock(mutex_);
        // count_ counts waiters, not groups, so the cap holds across all keys; a refused waiter is
        // never stored or called.
        if (count_ >= maxWaiters_) return false;
        auto& group = waiting_[Key(query)];
        group.query = query;
        group.waiters.push_back(std::move(waiter));
        ++count_;
        // The round already under way picks this group up at its next swap.
        if (reading_) return true;
        reading_ = true;
    }
    if (!work_.Post([this] { Rounds(); })) FailAll("the service is stopping");
    return true;
}

size_t TableReads::Waiting() const {
    std::lock_guard lock(mutex_);
    return count_;
}

// Example: all=1, period=month, country=NL, page=2 gives "1|1|NL||2|100", so pages of one filter
// are read separately.
std::string TableReads::Key(const TableQuery& q) {
    return std::to_string(q.all) + "|" + std::to_string(static_cast<int>(q.period)) + "|" + q.country + "|" + q.name +
           "|" + std::to_string(q.page) + "|" + std::to_string(q.limit);
}

void TableReads::Rounds() {
    for (;;) {
        std::map<std::string, Group> round;
        {
            std::lock_guard lock(mutex_);
            round.swap(waiting_);
            count_ = 0;
            if (round.empty()) {
                reading_ = false;
                return;
            }
        }
        // One clock reading per round, so every group in it agrees on where today and this month
        // begin.
        const int64_t now = clock_();
        for (auto& [key, group] : round) {
            Snapshot snapshot;
            std::string error;
            try {
                snapshot.view.query = group.query;
                snapshot.view.watch = watch_;
                const TableFilter filter = FilterFor(group.query, now);
                snapshot.view.rows = store_.Table(filter);
                snapshot.view.total = store_.Count(filter);
                if (!group.query.name.empty()) snapshot.view.player = store_.BestOf(group.query.name, filter);
            } catch (const std::exception& e) {
                error = e.what();
            }
            // The snapshot lives only for this loop pass, so a waiter may use the pointer only
            // during its call.
            for (Waiter& w : group.waiters) w(error.empty() ? &snapshot : nullptr, error);
        }
    }
}

void TableReads::FailAll(const std::string& why) {
    std::map<std::string, Group> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(waiting_);
        count_ = 0;
        reading_ = false;
    }
    for (auto& [key, group] : all)
        for (Waiter& w : group.waiters) w(nullptr, why);
}

}  // namespace kp::scores
