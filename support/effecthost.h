#pragma once
// Running a build of the effect library in a host process of its own
// (tessorin-effect-host), so that a build that crashes or hangs cannot take the program
// with it, and a file copied over the library cannot change the code that runs.
//
// The host loads a private copy of the library file, taken when the host is first started
// and used again by every later start, and calls the effect on the program's own pixels:
// a picture whose block lives in shared memory (platform::BitmapSection::SharedMemory; every
// Cimage of 64 KiB or more has one, except in sanitized builds) is mapped by the host, one
// mapping per picture kept while later runs name it; any other picture goes through a
// shared block of the host's, its rows copied in before the calls and the result's rows
// copied out after them.
// Each call is timed in the host around the effect alone with GetPreciseTime, the clock an
// in-process run uses, so a time means what it means there.
//
// A crash, a hang (the watchdog), an exit of the library or a cancel ends the host; the
// next run starts a new one from the same private copy. One thread runs at a time; Cancel
// may be called from any thread.

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "corvexa.h"
#include "precisetime.h"

class Cimage;

namespace platform {
class BitmapSection;
}

namespace API {

// How a run through the host ended when it did not end with the effect's answer.
enum class HostFailure {
    kNone,
    kCrash,      // the host ended by a signal during a call: `signal`
    kExit,       // the host ended during a call without a signal (the library called exit)
    kHang,       // no answer within the watchdog's `limit`; the host was ended
    kCancelled,  // Cancel() or the stop token ended the run; the host was ended
    kNoHost,     // the host program could not be started or did not answer as it must
    kNotLoaded,  // the library could not be copied or loaded (a crash, hang or exit while
                 // loading counts here too)
};

// What a run through the host did.
struct HostRun {
    // False when the run was skipped (as RunEffect skips: no source picture, or a result
    // of another size) or failed before any call.
    bool called = false;
    int32_t status = 0;            // the effect's status of the last call made
    std::vector<TimeValue> times;  // each call's time, in order
    HostFailure failure = HostFailure::kNone;
    int signal = 0;          // kCrash: the signal that ended the host
    int exitStatus = 0;      // kExit: its exit status
    TimeValue limit = 0;     // kHang: the watchdog's limit that ran out
    int32_t lineLength = 0;  // the run's line length
    // The failure in words. For kCrash, kExit, kHang and kCancelled a phrase that follows
    // "the effect" ("crashed with signal 11 (SIGSEGV, Segmentation fault) at line length
    // 13"); for kNoHost and kNotLoaded a whole sentence naming the file.
    QString reason;

    bool Failed() const { return failure != HostFailure::kNone; }
    // The last call's time (one call: the run's time); 0 without calls.
    TimeValue Elapsed() const { return times.empty() ? 0 : times.back(); }
};

// "signal 11 (SIGSEGV, Segmentation fault)".
QString SignalWords(int signal);

// The kind in one word, for machine-readable output: "crash", "exit", "hang", "cancelled",
// "no-host", "not-loaded" ("none" for kNone).
const char* HostFailureWord(HostFailure failure);

class EffectHost {
public:
    // The host program's file name, installed beside the programs.
    static QString ProgramName();
    // The host program in `folder` (the programs pass their own folder).
    static QString ProgramIn(const QString& folder);

    // The watchdog's default limit: the larger of kMinimumLimit and kLimitFactor times the
    // longest call this build has made so far (over every host started for it).
    static constexpr TimeValue kMinimumLimit = 10'000 * kTimeUnitsPerMs;
    static constexpr int kLimitFactor = 20;

    // A host for the library file `library` (a build the user named, or the one found),
    // started by the program `hostProgram`. Nothing is started or copied yet.
    EffectHost(QString library, QString hostProgram);
    // Ends the host.
    ~EffectHost();
    EffectHost(const EffectHost&) = delete;
    EffectHost& operator=(const EffectHost&) = delete;

    QString Library() const { return library_; }

    // Starts the host when none runs: copies the library file (the first time, or after
    // the copy failed to load) and waits until the host has loaded it. A run starts the
    // host itself; calling this first tells a library that cannot be loaded apart from one
    // that fails in a call. `called` is false; on success `failure` is kNone.
    HostRun Start(std::stop_token stop = {});

    // Runs the effect `calls` times back to back (1 to HostWire::kMaxCalls; the calls stop
    // at the first failing status) over `src` into `dst` with `lineLength` and 8
    // directions, starting the host first when none runs. Skipped, as RunEffect is, when
    // src holds no picture or dst has no pixels or another size. `dst` may be `src` (in
    // place). On a failure `dst` may hold a partly written result when its block is shared
    // with the host: run into a spare buffer to keep a good result. Waits at most the
    // watchdog's limit per call; `stop` (or Cancel) ends the run at once.
    HostRun Run(const Cimage& src, const Cimage& dst, int32_t lineLength, int calls = 1,
                std::stop_token stop = {});

    // Ends the run in progress, if any, at once by ending the host; the run returns
    // kCancelled. A run begun after this returns is not affected. Any thread.
    void Cancel();

    // Ends the host if one runs (it is idle: a run is not in progress); the next run starts
    // a fresh process from the same private copy. For measurements spread over processes.
    void Restart();

    // The watchdog: a fixed limit per call, or none for the default rule.
    void SetLimit(std::optional<TimeValue> fixed);
    // The limit the next call will have.
    TimeValue Limit() const;
    // The longest call so far.
    TimeValue LongestCall() const { return longest_; }
    // How many host processes were started (loaded or not).
    int Starts() const { return starts_; }
    // True while a host process is up and has loaded the library.
    bool Running() const { return pid_ > 0; }
    // The host process's id while one runs, else -1: where the effect's threads can be
    // looked at (/proc/ID/task/*/schedstat, say). Read by the thread that runs.
    int ProcessId() const { return pid_; }

private:
    struct SharedBlock;
    enum class Wait { kAnswered, kClosed, kTimedOut, kCancelled, kError };

    HostRun StartLocked();
    bool TakeCopy(QString* problem);
    void DropCopy();
    Wait Receive(void* into, size_t bytes, TimeValue limit, ssize_t* got);
    HostRun EndedHost(HostRun run, Wait wait, bool loading, TimeValue limit);
    void KillHost();
    void CloseHost();
    void BeginRun();
    bool CancelledBefore();
    void EndRun();

    QString library_;
    QString program_;
    int copyFd_ = -1;  // the private copy of the library, in a sealed memory file
    int socket_ = -1;  // our end of the socket pair
    int pid_ = -1;
    int wakeFd_ = -1;  // written by Cancel to wake the waiting run
    std::unique_ptr<platform::BitmapSection> ownSource_, ownResult_;
    // What the host holds mapped: serials and whether writable.
    uint64_t heldSerial_[2] = {0, 0};
    bool heldWritable_[2] = {false, false};
    std::optional<TimeValue> fixedLimit_;
    TimeValue longest_ = 0;
    int starts_ = 0;

    std::mutex cancelMutex_;
    bool running_ = false;
    bool cancelled_ = false;
};

}  // namespace API
