// A small pool of persistent worker threads. One effect call at a time borrows the
// workers for all its stages; a call that finds them busy runs on its own thread, which
// gives the same result because work is always split into the same fixed pieces.
#ifndef CORVEXA_THREADPOOL_H
#define CORVEXA_THREADPOOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace corvexa {

class ThreadPool {
public:
    static ThreadPool& Instance();
    ~ThreadPool();

    // Threads the pool can run at once, the caller's included.
    int Capacity() const { return static_cast<int>(workers_.size()) + 1; }

    // Borrows the workers for one effect call; `Owned()` is false when another call has
    // them, and then the call runs alone.
    class Lease {
    public:
        Lease(ThreadPool& pool, int threads);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Runs body(task, worker) for every task in [0, tasks) and returns when all are
        // done. `worker` (0 .. Capacity() - 1) tells which thread runs the task, so a task
        // can use memory of its own thread; no two tasks run on one worker at once.
        template <class Body>
        void For(int tasks, const Body& body) {
            if (threads_ <= 1 || tasks <= 1) {
                for (int t = 0; t < tasks; ++t) body(t, 0);
                return;
            }
            pool_.Run(tasks, threads_, &Invoke<Body>, &body);
        }

    private:
        template <class Body>
        static void Invoke(const void* body, int task, int worker) {
            (*static_cast<const Body*>(body))(task, worker);
        }
        ThreadPool& pool_;
        int threads_ = 1;
    };

private:
    using TaskFn = void (*)(const void*, int, int);
    ThreadPool();
    void Run(int tasks, int threads, TaskFn fn, const void* body);
    void Work(int index);
    // Claims and runs tasks of job `job` until none is left or a newer job is posted:
    // first those of its own share, then those left in the others'.
    void TakeTasks(uint32_t job, int worker);
    // The next task of job `job` in thread t's share, or -1 when there is none.
    int Claim(uint32_t job, int t);

    static constexpr int kMaxThreads = 16;

    std::mutex owner_;  // held by the call that borrowed the workers
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    // The number of the job posted last, in the high half.
    std::atomic<uint64_t> state_{0};
    // Each thread's share of a job's tasks is a run of consecutive tasks, the same run for
    // the same number of tasks, so that the stages of one call find in a core's cache what
    // the earlier stages left there. next_[t]: the job number in the high half, the next
    // task of thread t's share to claim in the low half, so that a worker that wakes late
    // for a finished job can never claim a task of the next one; end_[t]: the end of that
    // share.
    std::atomic<uint64_t> next_[kMaxThreads] = {};
    std::atomic<int> end_[kMaxThreads] = {};
    std::atomic<int> tasks_{0};
    std::atomic<int> threads_{0};
    std::atomic<int> done_{0};
    std::atomic<int> started_{0};  // workers that have begun to run
    TaskFn fn_ = nullptr;          // stable while any task of the current job is unfinished
    const void* body_ = nullptr;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace corvexa

#endif  // CORVEXA_THREADPOOL_H
