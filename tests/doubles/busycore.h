#pragma once
// Another process keeping one core busy, for the tests and measurements of a comparison on
// a machine that is not quiet: a child that spins on one core at a given niceness until
// the object is destroyed.

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class BusyCore {
public:
    // Spins on `cpu` at `niceness` (0: as firmly as any ordinary process; 19: giving way
    // to every other).
    BusyCore(int cpu, int niceness) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ::sched_setaffinity(0, sizeof one, &one);
        ::setpriority(PRIO_PROCESS, 0, niceness);
        for (;;) asm volatile("" ::: "memory");  // spins without giving the core away
    }
    ~BusyCore() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

    bool Running() const { return pid_ > 0; }

    // The first core this process may run on; -1 when it may run on fewer than two.
    static int FirstOfTwoCores() {
        cpu_set_t allowed;
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2)
            return -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) return cpu;
        return -1;
    }

private:
    pid_t pid_ = -1;
};
