#pragma once
// Table reads that arrive while one is under way wait for the next, which
// answers them all: a flood of table requests costs one database read (and
// one page) per round and per filter, yet every answer comes from a read
// begun after its request arrived, so a client sees its own score the
// moment it is verified.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/ScoreStore.h"
#include "server/TablePage.h"
#include "server/WorkQueue.h"

namespace kp::scores {

class TableReads {
public:
    struct Snapshot {
        TableView view;
        std::string html;
        std::string json;

        const std::string& Html();
        const std::string& Json();
    };
    // On a worker thread: the snapshot, or (snapshot null) why there is none.
    using Waiter = std::function<void(Snapshot* snapshot, const std::string& error)>;

    // watch: the views link verified rows to their watch pages (TableView).
    TableReads(ScoreStore& store, WorkQueue& work, std::function<int64_t()> clock, size_t maxWaiters, bool watch)
        : store_(store), work_(work), clock_(std::move(clock)), maxWaiters_(maxWaiters), watch_(watch) {}

    // False when too many wait already.
    bool Add(const TableQuery& query, Waiter waiter);
    size_t Waiting() const;

private:
    struct Group {
        TableQuery query;
        std::vector<Waiter> waiters;
    };

    static std::string Key(const TableQuery& q);
    void Rounds();
    void FailAll(const std::string& why);

    ScoreStore& store_;
    WorkQueue& work_;
    std::function<int64_t()> clock_;
    const size_t maxWaiters_;
    const bool watch_;
    mutable std::mutex mutex_;
    std::map<std::string, Group> waiting_;
    size_t count_ = 0;
    bool reading_ = false;
};

}  // namespace kp::scores
