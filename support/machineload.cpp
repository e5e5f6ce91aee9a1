#include "machineload.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace API {

namespace {

constexpr TimeValue kUnitsPerSecond = 1000 * kTimeUnitsPerMs;

// The start of a small /proc file, NUL-terminated; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path, std::size_t most = 4096) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text(most, '\0');
    std::size_t filled = 0;
    while (filled < most) {
        const ssize_t got = ::read(fd, text.data() + filled, most - filled);
        if (got <= 0) break;
        filled += std::size_t(got);
    }
    ::close(fd);
    text.resize(filled);
    return text;
}

// Adds the run-queue wait and running time of every thread of `pid` ("self" for this
// process), from /proc/PID/task/TID/schedstat ("running waiting timeslices", in ns), and,
// when `preempted` is asked for, each thread's involuntary context switches.
void AddThreads(const std::string& pid, KernelCounters& counters, bool preempted) {
    const std::string folder = "/proc/" + pid + "/task";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string thread = folder + "/" + entry->d_name;
        const std::string text = ReadSmallFile(thread + "/schedstat", 128);
        unsigned long long running = 0, waiting = 0;
        if (std::sscanf(text.c_str(), "%llu %llu", &running, &waiting) != 2) continue;
        counters.ran += TimeValue(running / 100);  // ns to units of 100 ns
        counters.waited += TimeValue(waiting / 100);
        // The state follows the name in parentheses, which may itself hold any character.
        const std::string stat = ReadSmallFile(thread + "/stat", 512);
        const std::size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'R' &&
            std::strtol(entry->d_name, nullptr, 10) != long(::gettid()))
            ++counters.runnable;
        if (!preempted) continue;
        const std::string status = ReadSmallFile(thread + "/status", 8192);
        const char* key = "nonvoluntary_ctxt_switches:";
        const std::size_t at = status.find(key);
        if (at != std::string::npos)
            counters.preempted += std::strtoll(status.c_str() + at + std::strlen(key), nullptr, 10);
    }
    ::closedir(dir);
}

// The machine's busy and total time from the first line of /proc/stat: user nice system
// idle iowait irq softirq steal (guest time is already inside user), in clock ticks.
void AddMachine(KernelCounters& counters) {
    const std::string text = ReadSmallFile("/proc/stat", 512);
    unsigned long long f[8] = {};
    if (std::sscanf(text.c_str(), "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &f[0], &f[1],
                    &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]) < 7)
        return;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return;
    const unsigned long long busy = f[0] + f[1] + f[2] + f[5] + f[6] + f[7];
    const unsigned long long total = busy + f[3] + f[4];
    counters.machineBusy = TimeValue(busy) * kUnitsPerSecond / ticks;
    counters.machineTotal = TimeValue(total) * kUnitsPerSecond / ticks;
}

TimeValue Units(const timeval& t) {
    return TimeValue(t.tv_sec) * kUnitsPerSecond + TimeValue(t.tv_usec) * 10;
}

KernelCountersSource& Source() {
    static KernelCountersSource source;
    return source;
}

}  // namespace

void SetKernelCountersSource(KernelCountersSource source) { Source() = std::move(source); }

KernelCounters ReadKernelCounters(const std::vector<pid_t>& processes) {
    if (Source()) return Source()(processes);
    KernelCounters counters;
    rusage self{}, children{};
    const bool usage =
        ::getrusage(RUSAGE_SELF, &self) == 0 && ::getrusage(RUSAGE_CHILDREN, &children) == 0;
    if (usage)
        counters.ownCpu = Units(self.ru_utime) + Units(self.ru_stime) + Units(children.ru_utime) +
                          Units(children.ru_stime);
    if (processes.empty()) {
        // The process's own count also holds the switches of threads that have ended.
        AddThreads("self", counters, false);
        if (usage) counters.preempted = self.ru_nivcsw;
    } else {
        for (pid_t pid : processes) AddThreads(std::to_string(pid), counters, true);
        counters.ownCpu += counters.ran;
    }
    AddMachine(counters);
    return counters;
}

KernelDelta Difference(const KernelCounters& before, const KernelCounters& after) {
    KernelDelta d;
    d.waited = std::max<TimeValue>(0, after.waited - before.waited);
    d.ran = std::max<TimeValue>(0, after.ran - before.ran);
    d.preempted = std::max<int64_t>(0, after.preempted - before.preempted);
    const TimeValue total = after.machineTotal - before.machineTotal;
    if (before.machineTotal > 0 && total > 0) {
        const TimeValue others =
            after.machineBusy - before.machineBusy - (after.ownCpu - before.ownCpu);
        d.othersShare = std::clamp(double(others) / double(total), 0.0, 1.0);
    }
    return d;
}

}  // namespace API
