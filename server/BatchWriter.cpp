/*
 * Queues scores from any thread and stores them in batches on one writer thread, calling each
 * score's callback once its batch's AddBatch returns or throws. AddAsync and Run share queue_ and
 * stopping_ under mutex_, and wake_ tells the writer when either changes. Add waits on a promise
 * that the same callback fills. The destructor sets stopping_ and joins; Run empties the queue
 * before it returns, so queued scores are still stored.
 */
#include "server/BatchWriter.h"

#include <future>
#include <stdexcept>

namespace kp::scores {

BatchWriter::BatchWriter(ScoreStore& store, size_t maxBatch, size_t maxQueued)
    : store_(store), maxBatch_(maxBatch), maxQueued_(maxQueued), thread_([this] { Run(); }) {}

BatchWriter::~BatchWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

AddOutcome BatchWriter::Add(NewScore score) {
    auto promise = std::make_shared<std::promise<AddOutcome>>();
    std::future<AddOutcome> done = promise->get_future();
    // The promise is held by shared_ptr because std::function needs a copyable callable and
    // std::promise is move-only.
    AddAsync(std::move(score), [promise](AddOutcome outcome, std::exception_ptr error) {
        if (error) {
            promise->set_exception(error);
        } else {
            promise->set_value(outcome);
        }
    });
    // If AddAsync throws, the exception leaves Add before get is reached, and the callback is
    // never called.
    return done.get();
}

void BatchWriter::AddAsync(NewScore score, Done done) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw std::runtime_error("the service is stopping");
        if (queue_.size() >= maxQueued_) throw std::runtime_error("too many scores wait for the database");
        queue_.push_back({std::move(score), std::move(done)});
        depth_.fetch_add(1, std::memory_order_relaxed);
    }
    wake_.notify_one();
}

void BatchWriter::Run() {
    for (;;) {
        std::vector<Pending> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left
            // Otherwise only the maxBatch_ oldest scores are taken; the rest stay queued in order
            // for the next pass.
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
        std::vector<AddOutcome> outcomes;
        std::exception_ptr error;
        try {
            outcomes = store_.AddBatch(scores);
            // A short answer is treated like a thrown error, so indexing outcomes below stays in
            // range.
            if (outcomes.size() != batch.size()) throw std::runtime_error("the store answered a batch short");
        } catch (...) {
            error = std::current_exception();
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            // On an error every score in the batch gets the same exception, and the outcome passed
            // with it carries no meaning.
            batch[i].done(error ? AddOutcome::Stored : outcomes[i], error);
            depth_.fetch_sub(1, std::memory_order_relaxed);
        }
    }
}

}  // namespace kp::scores
