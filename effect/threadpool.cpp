#include "threadpool.h"

#include <algorithm>
#include <chrono>

namespace corvexa {
namespace {

// Waking a sleeping thread takes 50 to 100 microseconds in a virtual machine, as long as
// a whole stage of a small picture. So a worker spins this long after its last task before
// it sleeps: the next stage, and the next call of a caller that calls again at once, find
// it awake. Not longer: two instances of the library in one process (a comparison of two
// builds) would keep each other's calls from the cores. A call that has handed out its last task
// spins up to kCallerSpin for the others to finish. Spinning threads yield the core now and then,
// so that on a busy machine they do not keep a thread they wait for from running.
constexpr std::chrono::microseconds kWorkerSpin{200};
constexpr std::chrono::microseconds kCallerSpin{2000};
constexpr std::chrono::microseconds kYieldEvery{20};
// The longest the pool waits for its new threads to run.
constexpr std::chrono::microseconds kStartWait{5000};

// No pause instruction: under a hypervisor a run of them can hand the core away, which
// costs far more than the spin saves.
inline void Pause() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// Spins until ready() or until `limit` has passed, yielding now and then; returns ready().
template <class Ready>
bool SpinUntil(std::chrono::microseconds limit, const Ready& ready) {
    const auto start = std::chrono::steady_clock::now();
    auto yielded = start;
    for (unsigned i = 1;; ++i) {
        if (ready()) return true;
        // The clock is read now and then: reading it costs more than a check.
        if (i % 256 == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now - start >= limit) return ready();
            // A yield is a system call, which can take microseconds in a virtual machine.
            if (now - yielded >= kYieldEvery) {
                std::this_thread::yield();
                yielded = now;
            }
        }
        Pause();
    }
}

}  // namespace

ThreadPool& ThreadPool::Instance() {
    static ThreadPool pool;
    return pool;
}

ThreadPool::ThreadPool() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned extra = std::min<unsigned>(cores, kMaxThreads) - 1;
    try {
        for (unsigned i = 0; i < extra; ++i)
            workers_.emplace_back([this, i] { Work(static_cast<int>(i)); });
    } catch (...) {
        // Fewer workers than cores still gives the same result, only slower.
    }
    // A new thread can take a millisecond or more to run for the first time in a virtual
    // machine. Waiting for that here, while the pool is made, means the first call finds
    // its workers running (they then spin for kWorkerSpin) rather than doing the first
    // stages alone.
    const int started = static_cast<int>(workers_.size());
    SpinUntil(kStartWait, [&] { return started_.load(std::memory_order_acquire) >= started; });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        state_.fetch_add(uint64_t{1} << 32);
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

int ThreadPool::Claim(uint32_t job, int t) {
    for (;;) {
        uint64_t next = next_[t].load(std::memory_order_acquire);
        if (static_cast<uint32_t>(next >> 32) != job) return -1;
        const int task = static_cast<int>(static_cast<uint32_t>(next));
        if (task >= end_[t].load(std::memory_order_relaxed)) return -1;
        if (next_[t].compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) return task;
    }
}

void ThreadPool::TakeTasks(uint32_t job, int worker) {
    const int threads = threads_.load(std::memory_order_relaxed);
    if (worker >= threads) return;
    for (int i = 0; i < threads; ++i) {
        const int share = (worker + i) % threads;
        for (int task; (task = Claim(job, share)) >= 0;) {
            // The job cannot finish, nor a new one be posted, while this task is unfinished.
            const int tasks = tasks_.load(std::memory_order_relaxed);
            fn_(body_, task, worker);
            if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == tasks) {
                std::lock_guard<std::mutex> lock(mutex_);
                finished_.notify_all();
            }
        }
    }
}

void ThreadPool::Run(int tasks, int threads, TaskFn fn, const void* body) {
    uint32_t job;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn_ = fn;
        body_ = body;
        tasks_.store(tasks, std::memory_order_relaxed);
        threads_.store(threads, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        job = static_cast<uint32_t>(state_.load() >> 32) + 1;
        for (int t = 0; t < threads; ++t) {
            const int64_t start = static_cast<int64_t>(tasks) * t / threads;
            end_[t].store(static_cast<int>(static_cast<int64_t>(tasks) * (t + 1) / threads),
                          std::memory_order_relaxed);
            next_[t].store(static_cast<uint64_t>(job) << 32 | static_cast<uint64_t>(start),
                           std::memory_order_release);
        }
        state_.store(static_cast<uint64_t>(job) << 32, std::memory_order_release);
    }
    wake_.notify_all();
    TakeTasks(job, 0);
    // Only tasks are waited for: a worker that has not woken up yet is not.
    const auto finished = [&] { return done_.load(std::memory_order_acquire) >= tasks; };
    if (!SpinUntil(kCallerSpin, finished)) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return done_.load(std::memory_order_acquire) >= tasks; });
    }
}

void ThreadPool::Work(int index) {
    started_.fetch_add(1, std::memory_order_release);
    uint32_t seen = 0;
    const auto current = [&] {
        return static_cast<uint32_t>(state_.load(std::memory_order_acquire) >> 32);
    };
    for (;;) {
        SpinUntil(kWorkerSpin, [&] { return current() != seen; });
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return current() != seen; });
            if (stop_) return;
            seen = current();
        }
        TakeTasks(seen, index + 1);
    }
}

}  // namespace corvexa
