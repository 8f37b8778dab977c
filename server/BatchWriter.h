#pragma once
// Group commit: submissions arriving together are stored in one transaction
// by one thread, so a durable commit per batch (not per submission) is what
// the disk pays, and each submission is answered only after its commit.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/ScoreStore.h"

namespace kp::scores {

class BatchWriter {
public:
    // Called on the writer's thread once the score's transaction is done:
    // the outcome, or (outcome unset) what the store threw.
    using Done = std::function<void(AddOutcome, std::exception_ptr)>;

    explicit BatchWriter(ScoreStore& store, size_t maxBatch = 256, size_t maxQueued = 8192);
    ~BatchWriter();  // stores what is queued, then stops
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Blocks until the score's transaction is done; throws what the store threw.
    AddOutcome Add(NewScore score);
    // Queues the score and returns at once. Throws std::runtime_error, and
    // never calls done, when the writer is stopping or maxQueued scores wait.
    void AddAsync(NewScore score, Done done);

    // Scores waiting for their transaction, and in the one under way.
    size_t Depth() const { return depth_.load(std::memory_order_relaxed); }

private:
    struct Pending {
        NewScore score;
        Done done;
    };
    void Run();

    ScoreStore& store_;
    const size_t maxBatch_;
    const size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pending> queue_;
    std::atomic<size_t> depth_{0};
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kp::scores
