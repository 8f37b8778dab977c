#pragma once
// A few threads for the work that may wait on the database (the table, the
// JSON, the health check), so the network threads never do.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kp::scores {

class WorkQueue {
public:
    WorkQueue(int threads, size_t maxQueued);
    ~WorkQueue();  // runs what is queued, then stops
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // False, and the job dropped, when maxQueued jobs wait already or the
    // queue is stopping: the caller answers "busy" at once instead.
    bool Post(std::function<void()> job);
    // Jobs waiting or running.
    size_t Depth() const { return depth_.load(std::memory_order_relaxed); }
    int Threads() const { return static_cast<int>(threads_.size()); }

private:
    void Run();

    const size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::atomic<size_t> depth_{0};
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kp::scores
