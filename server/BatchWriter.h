#pragma once
// Group commit: submissions arriving together are stored in one transaction
// by one thread, so a durable commit per batch (not per submission) is what
// the disk pays, and each submission is answered only after its commit.
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "server/ScoreStore.h"

namespace kp::scores {

class BatchWriter {
public:
    explicit BatchWriter(ScoreStore& store, size_t maxBatch = 256);
    ~BatchWriter();  // stores what is queued, then stops
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Blocks until the score's transaction is done; throws what the store threw.
    AddOutcome Add(NewScore score);

private:
    struct Pending {
        NewScore score;
        std::promise<AddOutcome> done;
    };
    void Run();

    ScoreStore& store_;
    const size_t maxBatch_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pending> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kp::scores
