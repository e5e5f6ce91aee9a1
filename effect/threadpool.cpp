#include "threadpool.h"

#include <algorithm>

namespace corvexa {
namespace {

// Between the stages of one call the workers spin for a short while before sleeping, so
// the next stage does not pay for waking them.
constexpr int kSpins = 20000;

// No pause instruction: under a hypervisor a run of them can hand the core away, which
// costs far more than the spin saves.
inline void Pause() { std::atomic_signal_fence(std::memory_order_seq_cst); }

}  // namespace

ThreadPool& ThreadPool::Instance() {
    static ThreadPool pool;
    return pool;
}

ThreadPool::ThreadPool() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned extra = std::min(cores, 16u) - 1;
    try {
        for (unsigned i = 0; i < extra; ++i) workers_.emplace_back([this, i] { Work(static_cast<int>(i)); });
    } catch (...) {
        // Fewer workers than cores still gives the same result, only slower.
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        generation_.fetch_add(1);
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

ThreadPool::Lease::Lease(ThreadPool& pool, int threads) : pool_(pool) {
    threads = std::min(threads, pool.Capacity());
    if (threads > 1 && pool.owner_.try_lock()) threads_ = threads;
}

ThreadPool::Lease::~Lease() {
    if (threads_ > 1) pool_.owner_.unlock();
}

void ThreadPool::TakeTasks(int worker) {
    for (int t = next_.fetch_add(1); t < tasks_; t = next_.fetch_add(1)) fn_(body_, t, worker);
}

void ThreadPool::Run(int tasks, int threads, TaskFn fn, const void* body) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn_ = fn;
        body_ = body;
        tasks_ = tasks;
        threads_ = threads;
        next_.store(0);
        checkedIn_.store(0);
        generation_.fetch_add(1);
    }
    wake_.notify_all();
    TakeTasks(0);
    // Every worker checks in for every job, so none can still be looking at this one
    // when the next is posted.
    const int workers = static_cast<int>(workers_.size());
    for (int i = 0; i < kSpins && checkedIn_.load() < workers; ++i) Pause();
    if (checkedIn_.load() < workers) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return checkedIn_.load() >= workers; });
    }
}

void ThreadPool::Work(int index) {
    uint64_t seen = 0;
    for (;;) {
        for (int i = 0; i < kSpins && generation_.load() == seen; ++i) Pause();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return generation_.load() != seen; });
            seen = generation_.load();
            if (stop_) return;
        }
        if (index + 1 < threads_) TakeTasks(index + 1);
        std::lock_guard<std::mutex> lock(mutex_);
        if (checkedIn_.fetch_add(1) + 1 == static_cast<int>(workers_.size())) finished_.notify_one();
    }
}

}  // namespace corvexa
