#include "server/BatchWriter.h"

namespace kp::scores {

BatchWriter::BatchWriter(ScoreStore& store, size_t maxBatch)
    : store_(store), maxBatch_(maxBatch), thread_([this] { Run(); }) {}

BatchWriter::~BatchWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

AddOutcome BatchWriter::Add(NewScore score) {
    std::future<AddOutcome> done;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw std::runtime_error("the service is stopping");
        queue_.push_back({std::move(score), {}});
        done = queue_.back().done.get_future();
    }
    wake_.notify_one();
    return done.get();
}

void BatchWriter::Run() {
    for (;;) {
        std::vector<Pending> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left
            if (queue_.size() <= maxBatch_) {
                batch.swap(queue_);
            } else {
                batch.assign(std::make_move_iterator(queue_.begin()),
                             std::make_move_iterator(queue_.begin() + static_cast<long>(maxBatch_)));
                queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(maxBatch_));
            }
        }
        std::vector<NewScore> scores;
        scores.reserve(batch.size());
        for (const Pending& p : batch) scores.push_back(p.score);
        try {
            const std::vector<AddOutcome> outcomes = store_.AddBatch(scores);
            for (size_t i = 0; i < batch.size(); ++i) batch[i].done.set_value(outcomes[i]);
        } catch (...) {
            for (Pending& p : batch) p.done.set_exception(std::current_exception());
        }
    }
}

}  // namespace kp::scores
