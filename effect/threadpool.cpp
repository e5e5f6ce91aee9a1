#include "threadpool.h"

#include <fenv.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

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

// ---- Fork ----
// Calls in progress, and whether a fork is under way. A fork waits for the calls to end
// (a call holds locks and shares work with threads the child will not have); a call that
// begins meanwhile waits for the fork. Each side publishes its own flag before it reads
// the other's, so one of them always sees the other.
std::atomic<int> gCalls{0};
std::atomic<bool> gForking{false};
ThreadPool* gPool = nullptr;
// The crews a forked child inherited and cannot stop, kept reachable: their memory is the
// parent's copy, never given back, and leak checkers should not report it.
ThreadPool::Crew* gAbandoned = nullptr;

void Nap() {
    const timespec pause{0, 50 * 1000};
    nanosleep(&pause, nullptr);
}

void BeforeFork() {
    gForking.store(true);
    while (gCalls.load() > 0) Nap();
}

void AfterForkInParent() { gForking.store(false); }

void Claim(ThreadPool::Crew* crew, uint32_t job, int worker);

// Waking a sleeping thread takes a while (a quarter of a millisecond and more in a virtual
// machine whose other core has been idle for long), so a sleeping worker is woken as soon
// as a call takes the workers, and the caller does not wait for it: it starts on the tasks
// at once, and the worker joins in when it runs. A thread woken from another is often
// queued on the waker's own core, where it would wait until the caller's work is done
// while the other core idles. So the workers keep off the core the latest call ran on:
// each, as it goes to sleep, takes that core out of the cores it may use (the rest of
// those the host lets it use), and a call from another core moves the sleeping workers off
// that one instead. The workers keep that set while they work, so a call from the same
// core as the one before pays nothing for it.

using Seat = ThreadPool::Crew::Seat;

// Keeps a worker off core `cpu` (the worker itself when tid is 0): it may use the cores the
// host lets it use but that one. Called with the crew's mutex held. Where the host has set
// other cores for the worker since, those are the ones it may use; a worker that cannot use
// the core, or can use only it, is left as it is.
void KeepOff(Seat& seat, pid_t tid, int cpu) {
    if (cpu < 0) return;
    cpu_set_t now;
    if (sched_getaffinity(tid, sizeof now, &now) != 0) return;
    if (seat.narrowed && CPU_EQUAL(&now, &seat.given)) {
        if (seat.avoided == cpu) return;
    } else {
        seat.allowed = now;
        seat.narrowed = false;
    }
    cpu_set_t others = seat.allowed;
    if (!CPU_ISSET(cpu, &others) || CPU_COUNT(&others) < 2) return;
    CPU_CLR(cpu, &others);
    if (sched_setaffinity(tid, sizeof others, &others) != 0) return;
    seat.given = others;
    seat.avoided = cpu;
    seat.narrowed = true;
}

// Before the sleeping workers are notified: each is kept off the caller's core. Called with
// the crew's mutex held; returns whether any worker waits.
bool PrepareWake(ThreadPool::Crew* crew) {
    const int cpu = sched_getcpu();
    crew->callerCpu = cpu;
    if (crew->sleeping.load(std::memory_order_relaxed) == 0) return false;
    for (int i = 0; i < crew->count; ++i) {
        Seat& seat = crew->seats[i];
        if (seat.asleep && seat.tid != 0 && !(seat.narrowed && seat.avoided == cpu))
            KeepOff(seat, seat.tid, cpu);
    }
    return true;
}

void Work(ThreadPool::Crew* crew, int index) {
    Seat& seat = crew->seats[index];
    uint32_t seen = 0, calls = 0;
    const auto current = [&] {
        return static_cast<uint32_t>(crew->state.load(std::memory_order_acquire) >> 32);
    };
    for (;;) {
        if (!SpinUntil(kWorkerSpin, [&] { return current() != seen; })) {
            std::unique_lock<std::mutex> lock(crew->mutex);
            if (current() == seen && crew->calls == calls) KeepOff(seat, 0, crew->callerCpu);
            seat.asleep = true;
            crew->sleeping.fetch_add(1, std::memory_order_relaxed);
            crew->wake.wait(lock, [&] { return current() != seen || crew->calls != calls; });
            crew->sleeping.fetch_sub(1, std::memory_order_relaxed);
            seat.asleep = false;
            calls = crew->calls;
            lock.unlock();
            // Woken by a call ahead of its first job: spin for it.
            if (current() == seen) continue;
        }
        if (crew->stop.load(std::memory_order_acquire)) return;
        seen = current();
        Claim(crew, seen, index + 1);
    }
}

void* WorkerMain(void* arg) {
    auto* seat = static_cast<ThreadPool::Crew::Seat*>(arg);
    // The host's cancellation requests are for its own threads, and the results must not
    // depend on the rounding or exception masks of whichever thread made this one.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    fesetenv(FE_DFL_ENV);
    seat->crew->seats[seat->index].tid = gettid();
    seat->crew->started.fetch_add(1, std::memory_order_release);
    Work(seat->crew, seat->index);
    return nullptr;
}

// The next task of job `job` in thread t's share, or -1 when there is none.
int Next(ThreadPool::Crew* crew, uint32_t job, int t) {
    for (;;) {
        uint64_t next = crew->next[t].load(std::memory_order_acquire);
        if (static_cast<uint32_t>(next >> 32) != job) return -1;
        const int task = static_cast<int>(static_cast<uint32_t>(next));
        if (task >= crew->end[t].load(std::memory_order_relaxed)) return -1;
        if (crew->next[t].compare_exchange_weak(next, next + 1, std::memory_order_acq_rel))
            return task;
    }
}

// Claims and runs tasks of job `job` until none is left or a newer job is posted: first
// those of its own share, then those left in the others'.
void Claim(ThreadPool::Crew* crew, uint32_t job, int worker) {
    const int threads = crew->threads.load(std::memory_order_relaxed);
    if (worker >= threads) return;
    for (int i = 0; i < threads; ++i) {
        const int share = (worker + i) % threads;
        for (int task; (task = Next(crew, job, share)) >= 0;) {
            // The job cannot finish, nor a new one be posted, while this task is unfinished.
            const int tasks = crew->tasks.load(std::memory_order_relaxed);
            crew->fn(crew->body, task, worker);
            if (crew->done.fetch_add(1, std::memory_order_acq_rel) + 1 == tasks) {
                std::lock_guard<std::mutex> lock(crew->mutex);
                crew->finished.notify_all();
            }
        }
    }
}

}  // namespace

ThreadPool& ThreadPool::Instance() {
    static ThreadPool pool;
    return pool;
}

ThreadPool::ThreadPool() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    capacity_ = static_cast<int>(std::min<unsigned>(cores, kMaxThreads));
    crew_ = Start(capacity_ - 1);
    gPool = this;
    // Registered for this copy of the library only: unloading it removes the handlers.
    pthread_atfork(BeforeFork, AfterForkInParent, [] {
        // The child has only the forking thread, and no call is in progress. The parent's
        // crew is left as it is (its threads are not there to be stopped); the first call
        // that borrows the workers starts new ones.
        if (gPool->crew_ != nullptr) {
            gPool->crew_->abandoned = gAbandoned;
            gAbandoned = gPool->crew_;
        }
        gPool->crew_ = nullptr;
        gCalls.store(0);
        gForking.store(false);
    });
}

ThreadPool::~ThreadPool() {
    if (crew_ != nullptr) Stop(crew_);
    crew_ = nullptr;
}

ThreadPool::Crew* ThreadPool::Start(int workers) {
    Crew* crew = new (std::nothrow) Crew;
    if (crew == nullptr) return nullptr;
    // The workers block every signal, so that a signal the host blocks in its own threads
    // (to read it from a signalfd, say) is never delivered to one of them. A new thread
    // takes the mask of the thread that makes it.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    for (int i = 0; i < workers && i < kMaxThreads; ++i) {
        crew->seats[i].crew = crew;
        crew->seats[i].index = i;
        // Fewer workers than cores still gives the same result, only slower.
        if (pthread_create(&crew->workers[i], nullptr, WorkerMain, &crew->seats[i]) != 0) break;
        ++crew->count;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // A new thread can take a millisecond or more to run for the first time in a virtual
    // machine. Waiting for that here, while the pool is made, means the first call finds
    // its workers running (they then spin for kWorkerSpin) rather than doing the first
    // stages alone.
    const int count = crew->count;
    SpinUntil(kStartWait, [&] { return crew->started.load(std::memory_order_acquire) >= count; });
    return crew;
}

void ThreadPool::Stop(Crew* crew) {
    {
        std::lock_guard<std::mutex> lock(crew->mutex);
        crew->stop.store(true, std::memory_order_release);
        crew->state.fetch_add(uint64_t{1} << 32);
    }
    crew->wake.notify_all();
    for (int i = 0; i < crew->count; ++i) pthread_join(crew->workers[i], nullptr);
    delete crew;
}

ThreadPool::Call::Call() {
    for (;;) {
        while (gForking.load()) Nap();
        gCalls.fetch_add(1);
        if (!gForking.load()) return;
        gCalls.fetch_sub(1);
    }
}

ThreadPool::Call::~Call() { gCalls.fetch_sub(1); }

ThreadPool::Lease::Lease(ThreadPool& pool, int threads) : pool_(pool) {
    threads = std::min(threads, pool.Capacity());
    if (threads <= 1 || !pool.owner_.try_lock()) return;
    owned_ = true;
    if (pool.crew_ == nullptr) pool.crew_ = Start(pool.capacity_ - 1);
    if (pool.crew_ != nullptr) threads_ = std::min(threads, pool.crew_->count + 1);
    if (threads_ > 1) pool.WakeEarly();
}

ThreadPool::Lease::~Lease() {
    if (owned_) pool_.owner_.unlock();
}

void ThreadPool::WakeEarly() {
    Crew* crew = crew_;
    if (crew->sleeping.load(std::memory_order_relaxed) == 0) return;
    bool waiting;
    {
        std::lock_guard<std::mutex> lock(crew->mutex);
        ++crew->calls;
        waiting = PrepareWake(crew);
    }
    if (waiting) crew->wake.notify_all();
}

void ThreadPool::Run(int tasks, int threads, TaskFn fn, const void* body) {
    Crew* crew = crew_;
    uint32_t job;
    bool waiting;
    {
        std::lock_guard<std::mutex> lock(crew->mutex);
        crew->fn = fn;
        crew->body = body;
        crew->tasks.store(tasks, std::memory_order_relaxed);
        crew->threads.store(threads, std::memory_order_relaxed);
        crew->done.store(0, std::memory_order_relaxed);
        job = static_cast<uint32_t>(crew->state.load() >> 32) + 1;
        for (int t = 0; t < threads; ++t) {
            const int64_t start = static_cast<int64_t>(tasks) * t / threads;
            crew->end[t].store(static_cast<int>(static_cast<int64_t>(tasks) * (t + 1) / threads),
                               std::memory_order_relaxed);
            crew->next[t].store(static_cast<uint64_t>(job) << 32 | static_cast<uint64_t>(start),
                                std::memory_order_release);
        }
        crew->state.store(static_cast<uint64_t>(job) << 32, std::memory_order_release);
        waiting = PrepareWake(crew);
    }
    if (waiting) crew->wake.notify_all();
    Claim(crew, job, 0);
    // Only tasks are waited for: a worker that has not woken up yet is not.
    const auto finished = [&] { return crew->done.load(std::memory_order_acquire) >= tasks; };
    if (!SpinUntil(kCallerSpin, finished)) {
        std::unique_lock<std::mutex> lock(crew->mutex);
        crew->finished.wait(lock, finished);
    }
}

}  // namespace corvexa
