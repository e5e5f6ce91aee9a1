// A small pool of persistent worker threads. One effect call at a time borrows the
// workers for all its stages; a call that finds them busy runs on its own thread, which
// gives the same result because work is always split into the same fixed pieces.
//
// The library runs inside programs it does not know, so the pool keeps out of their way:
// its threads block every signal and ignore cancellation, a fork waits until no call is in
// progress, and a forked child (which has none of the parent's threads) starts workers of
// its own at its first call and never waits for the parent's.
#ifndef CORVEXA_THREADPOOL_H
#define CORVEXA_THREADPOOL_H

#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace corvexa {

class ThreadPool {
public:
    static ThreadPool& Instance();
    ~ThreadPool();

    // Threads the pool can run at once, the caller's included. The same in a forked child,
    // so that work is split the same way there.
    int Capacity() const { return capacity_; }

    // Brackets one call of the library from a host thread: a fork waits until every call in
    // progress has ended, and a call that begins during a fork waits until it is over.
    class Call {
    public:
        Call();
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
    };

    // Borrows the workers for one effect call; when another call has them, this one runs
    // alone. Sleeping workers are woken as the lease is taken, so that they are awake by
    // the call's first job.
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
        bool owned_ = false;
        int threads_ = 1;
    };

    using TaskFn = void (*)(const void*, int, int);
    static constexpr int kMaxThreads = 16;

    // The workers of one process and what they share. A forked child abandons its parent's
    // (their threads do not exist there, and a lock or wait may have been caught half way)
    // and makes its own.
    struct Crew {
        std::mutex mutex;
        std::condition_variable wake, finished;
        // The number of the job posted last, in the high half.
        std::atomic<uint64_t> state{0};
        // Each thread's share of a job's tasks is a run of consecutive tasks, the same run
        // for the same number of tasks, so that the stages of one call find in a core's
        // cache what the earlier stages left there. next[t]: the job number in the high
        // half, the next task of thread t's share to claim in the low half, so that a
        // worker that wakes late for a finished job can never claim a task of the next one;
        // end[t]: the end of that share.
        std::atomic<uint64_t> next[kMaxThreads] = {};
        std::atomic<int> end[kMaxThreads] = {};
        std::atomic<int> tasks{0};
        std::atomic<int> threads{0};
        std::atomic<int> done{0};
        std::atomic<int> started{0};   // workers that have begun to run
        std::atomic<int> sleeping{0};  // workers waiting to be woken
        // Under mutex: calls that have woken the sleeping workers ahead of their first job,
        // and the core the latest call ran on when it posted work.
        uint32_t calls = 0;
        int callerCpu = -1;
        std::atomic<bool> stop{false};
        TaskFn fn = nullptr;  // stable while any task of the current job is unfinished
        const void* body = nullptr;
        pthread_t workers[kMaxThreads];
        struct Seat {
            Crew* crew;
            int index;
            pid_t tid = 0;  // the worker's thread as the kernel knows it
            // Under mutex: whether the worker waits to be woken; whether it is kept off core
            // `avoided`, and then the cores the host lets it use (`allowed`) and the cores
            // it was given instead.
            bool asleep = false, narrowed = false;
            int avoided = -1;
            cpu_set_t allowed, given;
        } seats[kMaxThreads];
        int count = 0;              // workers running
        Crew* abandoned = nullptr;  // in a forked child, the crew its parent left before
    };

private:
    ThreadPool();
    // Starts a crew of capacity_ - 1 workers (fewer if threads cannot be made).
    static Crew* Start(int workers);
    static void Stop(Crew* crew);
    // Wakes the sleeping workers ahead of the call's first job: waking a thread takes a
    // while, and the call has its own set-up to do meanwhile.
    void WakeEarly();
    void Run(int tasks, int threads, TaskFn fn, const void* body);

    int capacity_ = 1;
    std::mutex owner_;  // held by the call that borrowed the workers
    // Null in a forked child until its first call that borrows the workers.
    Crew* crew_ = nullptr;
};

}  // namespace corvexa

#endif  // CORVEXA_THREADPOOL_H
