/*
 * Runs an effect library in a separate host process and talks to it over a packet socket, so a
 * crash, hang or bad exit of the library becomes a HostRun failure instead of ending this program.
 * The library is first copied into a sealed memory file, handed to the host at a fixed descriptor.
 * The host answers one Loaded record at start, then one Done record for each Run request. Pictures
 * travel as shared-memory blocks whose descriptors go over the socket only when the host does not
 * already hold them. Cancel may come from another thread through a stop_token; an eventfd wakes
 * the poll in Receive. BeginRun and EndRun bracket each Start and Run, so a Cancel outside them
 * does nothing.
 */
#include "effecthost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "bitmapsection.h"
#include "cimage.h"
#include "effecthostwire.h"
#include "effectrunner.h"

// posix_spawn hands this environment to the host unchanged.
extern char** environ;

namespace API {

namespace {

using Clock = std::chrono::steady_clock;

// A library file larger than this is not taken for one: copying it would only fill memory.
constexpr off_t kLargestLibrary = off_t{1} << 30;
// How long a host that was asked to end may take before it is killed.
constexpr int kCloseGraceMs = 2000;

QString ErrorWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// "10 s", "2.5 s".
QString Seconds(TimeValue t) {
    // Converts time units to seconds through kTimeUnitsPerMs; a value of 2500 ms in those units
    // prints as "2.5 s".
    return QStringLiteral("%1 s").arg(double(t) / double(1000 * kTimeUnitsPerMs));
}

// A descriptor at `lowest` or above, close-on-exec; the original is closed. Keeps the
// descriptors handed to the host clear of the numbers they are moved to there.
int MoveAbove(int fd, int lowest) {
    if (fd >= lowest) return fd;
    // F_DUPFD_CLOEXEC returns the lowest free number at or above lowest, or -1. The original is
    // closed either way, so on failure the caller sees -1 and must check it.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    close(fd);
    return moved;
}

// A descriptor that reads as ready once the process `pid` has ended. Called by its number:
// the C library's own declaration lacks C linkage in this release.
int ProcessDescriptor(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

void WaitFor(int pid, int* status) {
    // The wait is retried after a signal interrupts it, so an ended host is always reaped and no
    // zombie is left.
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

QString SignalWords(int signal) {
    // Both calls may return null for a number with no name, hence the "?" and "unknown signal"
    // fallbacks.
    const char* abbreviation = sigabbrev_np(signal);
    const char* description = sigdescr_np(signal);
    return QStringLiteral("signal %1 (SIG%2, %3)")
        .arg(signal)
        .arg(QLatin1String(abbreviation != nullptr ? abbreviation : "?"),
             QLatin1String(description != nullptr ? description : "unknown signal"));
}

const char* HostFailureWord(HostFailure failure) {
    switch (failure) {
        case HostFailure::kNone:
            return "none";
        case HostFailure::kCrash:
            return "crash";
        case HostFailure::kExit:
            return "exit";
        case HostFailure::kHang:
            return "hang";
        case HostFailure::kCancelled:
            return "cancelled";
        case HostFailure::kNoHost:
            return "no-host";
        case HostFailure::kNotLoaded:
            return "not-loaded";
    }
    // Reached only for a value outside the listed enumerators.
    return "none";
}

QString EffectHost::ProgramName() { return QStringLiteral("tessorin-effect-host"); }

QString EffectHost::ProgramIn(const QString& folder) {
    return QDir(folder).filePath(ProgramName());
}

EffectHost::EffectHost(QString library, QString hostProgram)
    : library_(std::move(library)),
      program_(std::move(hostProgram)),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

EffectHost::~EffectHost() {
    // The host is ended first; only then are the library copy and the wake descriptor closed.
    CloseHost();
    if (copyFd_ >= 0) close(copyFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

TimeValue EffectHost::Limit() const {
    if (fixedLimit_) return *fixedLimit_;
    // Without a fixed limit, the limit follows the longest timed call seen so far, scaled by
    // kLimitFactor, and never falls below kMinimumLimit.
    return std::max(kMinimumLimit, kLimitFactor * longest_);
}

void EffectHost::SetLimit(std::optional<TimeValue> fixed) { fixedLimit_ = fixed; }

void EffectHost::BeginRun() {
    std::lock_guard lock(cancelMutex_);
    running_ = true;
    cancelled_ = false;
    uint64_t count = 0;
    // Drains any wake left by an earlier Cancel, so a stale count cannot end this run's waits. The
    // read fails with EAGAIN once the counter is empty.
    while (read(wakeFd_, &count, sizeof count) > 0) {
    }
}

bool EffectHost::CancelledBefore() {
    std::lock_guard lock(cancelMutex_);
    return cancelled_;
}

void EffectHost::EndRun() {
    std::lock_guard lock(cancelMutex_);
    running_ = false;
}

void EffectHost::Cancel() {
    std::lock_guard lock(cancelMutex_);
    // A Cancel outside a run is dropped. Writing under the same mutex as BeginRun's drain means a
    // wake is never lost or left over between runs.
    if (!running_) return;
    cancelled_ = true;
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

bool EffectHost::TakeCopy(QString* problem) {
    const QByteArray path = QFile::encodeName(library_);
    // Not blocking, so a named pipe given as the library is refused instead of waited on.
    const int file = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A failed open leaves the stat record zeroed and skips fstat, because the || stops evaluating
    // at the first true test.
    struct stat info {};
    if (file < 0 || fstat(file, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > kLargestLibrary) {
        // errno is saved before anything else can change it. It only shapes the message when open
        // itself failed; otherwise the message depends on the file's kind and size.
        const int error = errno;
        if (file < 0 && error == ENOENT) {
            *problem = QStringLiteral("The effect library %1 was not found: there is no such file.")
                           .arg(Native(library_));
        } else if (file < 0) {
            *problem = QStringLiteral("The effect library %1 could not be read: %2")
                           .arg(Native(library_), ErrorWords(error));
        } else {
            *problem = QStringLiteral("The effect library %1 could not be loaded: %2")
                           .arg(Native(library_),
                                S_ISREG(info.st_mode)
                                    ? QStringLiteral("at %1 bytes it is far too large to be one.")
                                          .arg(info.st_size)
                                    : QStringLiteral("it is not a regular file."));
        }
        if (file >= 0) close(file);
        return false;
    }
    // The copy lives in memory, sealed: the file may be rebuilt, renamed or overwritten
    // from now on, and every host started for this build still loads these bytes.
    const QByteArray name = QFile::encodeName(QFileInfo(library_).fileName());
    // memfd_create makes an anonymous memory file; the library's file name serves only as its
    // label.
    const int copy = memfd_create(name.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    bool copied = copy >= 0;
    char buffer[1 << 16];
    // Reads in 64 KiB pieces. A read of 0 ends the copy successfully, a negative read ends it as a
    // failure, and EINTR retries. The inner loop handles short writes.
    while (copied) {
        const ssize_t got = read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        for (ssize_t done = 0; copied && done < got;) {
            const ssize_t put = write(copy, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            copied = put > 0;
            done += put;
        }
    }
    // Saved before close can change errno. If the copy succeeded but sealing failed, errno from
    // fcntl is reported instead.
    const int error = errno;
    close(file);
    // The seals forbid any later change of size or content and any further seals, so every host
    // sees exactly the bytes read here.
    if (!copied ||
        fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        *problem = QStringLiteral("The effect library %1 could not be copied to load it: %2")
                       .arg(Native(library_), ErrorWords(copied ? errno : error));
        if (copy >= 0) close(copy);
        return false;
    }
    // The copy is kept for later starts until DropCopy closes it.
    copyFd_ = copy;
    return true;
}

HostRun EffectHost::Start(std::stop_token stop) {
    BeginRun();
    HostRun run;
    {
        // If stop was already requested, stop_callback calls Cancel during its construction.
        // Because BeginRun set running_, cancelled_ becomes true and CancelledBefore reports it
        // before anything starts. The inner scope removes the callback before EndRun.
        std::stop_callback onStop(stop, [this] { Cancel(); });
        if (CancelledBefore()) {
            run.failure = HostFailure::kCancelled;
            run.reason = QStringLiteral("was cancelled while it was being loaded");
        } else {
            run = StartLocked();
        }
    }
    EndRun();
    return run;
}

HostRun EffectHost::StartLocked() {
    HostRun run;
    // A host already running is kept, and the run comes back without a failure.
    if (pid_ > 0) return run;
    QString problem;
    // The library is copied lazily: at the first start, or again after DropCopy.
    if (copyFd_ < 0 && !TakeCopy(&problem)) {
        run.failure = HostFailure::kNotLoaded;
        run.reason = problem;
        return run;
    }

    int pair[2];
    // SOCK_SEQPACKET keeps record boundaries, so each recv returns one whole record, and a size
    // other than the record's marks a bad answer.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        run.failure = HostFailure::kNoHost;
        run.reason =
            QStringLiteral("The effect host could not be started: %1").arg(ErrorWords(errno));
        return run;
    }
    const int ours = pair[0];
    // Both descriptors are raised above kLibraryFd, so neither dup2 in the child overwrites the
    // other before it is duplicated. The library copy is duplicated rather than moved because
    // copyFd_ stays open here. dup2 clears close-on-exec on the targets, so only they reach the
    // host.
    const int theirs = MoveAbove(pair[1], HostWire::kLibraryFd + 1);
    const int library = fcntl(copyFd_, F_DUPFD_CLOEXEC, HostWire::kLibraryFd + 1);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, HostWire::kSocketFd);
    posix_spawn_file_actions_adddup2(&actions, library, HostWire::kLibraryFd);
    // The host reads standard input from /dev/null.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The host starts with no signal blocked and every signal's default action, whatever
    // the program set for itself (a program may ignore SIGPIPE or block signals).
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray program = QFile::encodeName(program_);
    const QByteArray name = QFile::encodeName(Native(library_));
    char serve[] = "--serve";
    char* argv[] = {const_cast<char*>(program.constData()), serve,
                    const_cast<char*>(name.constData()), nullptr};
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno. A failed duplicate above
    // leaves its errno to be reported the same way.
    const int spawned = theirs < 0 || library < 0 ? errno
                                                  : posix_spawn(&pid, program.constData(), &actions,
                                                                &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // After spawning, the host holds its own copies, so these are closed whether or not the spawn
    // succeeded.
    if (theirs >= 0) close(theirs);
    if (library >= 0) close(library);
    if (spawned != 0) {
        close(ours);
        run.failure = HostFailure::kNoHost;
        run.reason = QStringLiteral("The effect host %1 could not be started: %2")
                         .arg(Native(program_), ErrorWords(spawned));
        return run;
    }
    ++starts_;
    pid_ = pid;
    socket_ = ours;
    // A new host holds no mapped pictures, so the next Run sends descriptors for both.
    heldSerial_[0] = heldSerial_[1] = 0;

    HostWire::Loaded loaded;
    ssize_t got = 0;
    const TimeValue limit = Limit();
    const Wait wait = Receive(&loaded, sizeof loaded, limit, &got);
    if (wait != Wait::kAnswered) {
        // loading=true makes EndedHost report every ending as a load failure. A failed load drops
        // the copy, so the next start reads the file again.
        run = EndedHost(run, wait, true, limit);
        if (run.failure == HostFailure::kNotLoaded) DropCopy();
        return run;
    }
    if (got != sizeof loaded || loaded.kind != HostWire::Kind::kLoaded) {
        // A record of the wrong size or kind means the host does not speak this wire format; it is
        // killed rather than asked to close.
        KillHost();
        run.failure = HostFailure::kNoHost;
        run.reason =
            QStringLiteral("The effect host %1 did not answer as it must.").arg(Native(program_));
        return run;
    }
    if (loaded.problem == HostWire::LoadProblem::kNone) return run;

    // A host that reported a load problem is still responsive, so it is closed gently.
    CloseHost();
    DropCopy();
    run.failure = HostFailure::kNotLoaded;
    // The reason comes from the host, so it is terminated here before being read as a C string.
    loaded.reason[sizeof loaded.reason - 1] = '\0';
    if (loaded.problem == HostWire::LoadProblem::kNoEntryPoint) {
        // The same words as for a library loaded in the program itself.
        run.reason = QStringLiteral(
                         "The effect library %1 was loaded but does not export the entry point "
                         "PencilDrawing; it is not a build of the pencil-drawing effect this "
                         "program needs.")
                         .arg(Native(library_));
    } else {
        run.reason = QStringLiteral("The effect library %1 could not be loaded: %2")
                         .arg(Native(library_), QString::fromLocal8Bit(loaded.reason));
    }
    return run;
}

EffectHost::Wait EffectHost::Receive(void* into, size_t bytes, TimeValue limit, ssize_t* got) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::microseconds(limit / (kTimeUnitsPerMs / 1000));
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The remaining time is recomputed after every wake, so interruptions and stale wakes
        // never stretch the deadline.
        if (left < 0) return Wait::kTimedOut;
        pollfd watch[2] = {{socket_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // One millisecond more, so the deadline has passed when poll gives up.
        const int ready = poll(watch, 2, int(std::min<long long>(left + 1, 1 << 30)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Wait::kError;
        if (watch[0].revents != 0) {
            const ssize_t n = recv(socket_, into, bytes, MSG_DONTWAIT);
            if (n > 0) {
                *got = n;
                return Wait::kAnswered;
            }
            if (n == 0) return Wait::kClosed;
            // A recv of 0 means the host closed its end. Any error other than EINTR or EAGAIN is
            // treated the same way, so EndedHost inspects the process. EAGAIN loops back to poll.
            if (errno != EINTR && errno != EAGAIN) return Wait::kClosed;
        }
        if (watch[1].revents != 0) {
            uint64_t count = 0;
            (void)!read(wakeFd_, &count, sizeof count);
            std::lock_guard lock(cancelMutex_);
            // A wake that finds no cancellation was stale, and the wait goes on.
            if (cancelled_) return Wait::kCancelled;
        }
    }
}

void EffectHost::KillHost() {
    if (pid_ > 0) {
        // The host is killed and then reaped before its socket is closed, leaving no process
        // behind.
        kill(pid_, SIGKILL);
        int status = 0;
        WaitFor(pid_, &status);
    }
    if (socket_ >= 0) close(socket_);
    pid_ = -1;
    socket_ = -1;
}

void EffectHost::CloseHost() {
    if (pid_ <= 0) return;
    // The host ends by itself once its end of the socket reads as closed; one that does not
    // within the grace period is killed.
    close(socket_);
    socket_ = -1;
    const int process = ProcessDescriptor(pid_);
    if (process >= 0) {
        pollfd watch{process, POLLIN, 0};
        while (poll(&watch, 1, kCloseGraceMs) < 0 && errno == EINTR) {
        }
        if (watch.revents == 0) kill(pid_, SIGKILL);
        close(process);
    } else {
        // Without a pidfd there is no way to wait with a bound, so the host is killed at once.
        kill(pid_, SIGKILL);
    }
    int status = 0;
    WaitFor(pid_, &status);
    pid_ = -1;
}

// pid_ is -1 afterwards, so the next Start or Run spawns a new host.
void EffectHost::Restart() { CloseHost(); }

void EffectHost::DropCopy() {
    // Another copy is taken at the next start: the file may have been incomplete, or a
    // build that loads may have replaced it since.
    if (copyFd_ >= 0) close(copyFd_);
    copyFd_ = -1;
}

HostRun EffectHost::EndedHost(HostRun run, Wait wait, bool loading, TimeValue limit) {
    const QString at = QStringLiteral(" at line length %1").arg(run.lineLength);
    // Timeouts and cancels kill the host outright. Every other wait, kClosed or kError, goes on to
    // the process check below.
    if (wait == Wait::kTimedOut || wait == Wait::kCancelled) {
        KillHost();
        if (wait == Wait::kCancelled) {
            run.failure = HostFailure::kCancelled;
            run.reason = loading ? QStringLiteral("was cancelled while it was being loaded")
                                 : QStringLiteral("was cancelled") + at;
            return run;
        }
        // The limit is recorded only when time ran out, so the report can name it.
        run.limit = limit;
        if (loading) {
            run.failure = HostFailure::kNotLoaded;
            run.reason = QStringLiteral(
                             "The effect library %1 could not be loaded: loading it "
                             "did not finish within %2.")
                             .arg(Native(library_), Seconds(limit));
        } else {
            run.failure = HostFailure::kHang;
            run.reason = QStringLiteral("did not finish within %1%2").arg(Seconds(limit), at);
        }
        return run;
    }

    // The host closed the socket: it has ended or is ending. One that lives on without it
    // (the library closed the descriptor) is given a moment and then ended.
    int status = 0;
    bool ended = false;
    // Without a pidfd, ended stays false: the host is killed and reported as no longer answering.
    const int process = ProcessDescriptor(pid_);
    if (process >= 0) {
        pollfd watch{process, POLLIN, 0};
        while (poll(&watch, 1, kCloseGraceMs) < 0 && errno == EINTR) {
        }
        ended = watch.revents != 0;
        close(process);
    }
    if (!ended) kill(pid_, SIGKILL);
    WaitFor(pid_, &status);
    close(socket_);
    socket_ = -1;
    pid_ = -1;
    if (!ended) {
        run.failure = HostFailure::kNoHost;
        run.reason = QStringLiteral("The effect host %1 stopped answering.").arg(Native(program_));
    } else if (WIFSIGNALED(status)) {
        run.failure = loading ? HostFailure::kNotLoaded : HostFailure::kCrash;
        run.signal = WTERMSIG(status);
        run.reason = loading ? QStringLiteral(
                                   "The effect library %1 could not be loaded: it "
                                   "crashed with %2 while it was being loaded.")
                                   .arg(Native(library_), SignalWords(run.signal))
                             : QStringLiteral("crashed with %1%2").arg(SignalWords(run.signal), at);
    } else {
        run.failure = loading ? HostFailure::kNotLoaded : HostFailure::kExit;
        run.exitStatus = WEXITSTATUS(status);
        run.reason = loading ? QStringLiteral(
                                   "The effect library %1 could not be loaded: it "
                                   "ended its process with exit status %2 while it "
                                   "was being loaded.")
                                   .arg(Native(library_))
                                   .arg(run.exitStatus)
                             : QStringLiteral("ended its process with exit status %1%2")
                                   .arg(run.exitStatus)
                                   .arg(at);
    }
    return run;
}

namespace {

// The wire record of a picture whose pixels are at the start of `section`'s memory file.
HostWire::Picture WirePicture(const platform::BitmapSection& section, const Cimage& image) {
    HostWire::Picture p;
    p.serial = section.Serial();
    // Width, height and stride come from the Cimage; callers replace the stride when the pixels
    // sit in a block of the host's own.
    p.bytes = section.SharedBytes();
    p.width = image.Width();
    p.height = image.Height();
    p.stride = image.Stride();
    return p;
}

// A shared block of the host's own for pictures whose memory is private: the one held
// while its size matches, else a new one (null when the memory cannot be had).
platform::BitmapSection* OwnBlock(std::unique_ptr<platform::BitmapSection>& block,
                                  const Cimage& like) {
    // A block is reused while its size matches, so repeated runs on same-sized pictures do not
    // create a new block each time.
    if (!block || block->Width() != like.Width() || block->Height() != like.Height())
        block = platform::BitmapSection::Create(like.Width(), like.Height(),
                                                platform::BitmapSection::Memory::kShared);
    return block.get();
}

void CopyRows(const std::uint8_t* from, int32_t fromStride, std::uint8_t* to, int32_t toStride,
              int32_t width, int32_t height) {
    // Copies width * 3 bytes per row, so source and target strides may differ.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(to + std::ptrdiff_t(y) * toStride, from + std::ptrdiff_t(y) * fromStride,
                    std::size_t(width) * 3);
}

}  // namespace

HostRun EffectHost::Run(const Cimage& src, const Cimage& dst, int32_t lineLength, int calls,
                        std::stop_token stop) {
    HostRun run;
    run.lineLength = lineLength;
    // Returns before starting anything when there is nothing to share or the result does not match
    // the source's size.
    if (src.handle() == nullptr) return run;
    if (dst.Pointer() == nullptr || dst.Width() != src.Width() || dst.Height() != src.Height())
        return run;
    // At least one call is made, and never more than HostWire::kMaxCalls.
    calls = std::clamp(calls, 1, int(HostWire::kMaxCalls));

    BeginRun();
    std::stop_callback onStop(stop, [this] { Cancel(); });
    // EndRun runs on every return path, including after the loop's break.
    struct EndGuard {
        EffectHost* host;
        ~EndGuard() { host->EndRun(); }
    } endGuard{this};
    if (CancelledBefore()) {
        // Stopped before it began: nothing was sent, so the host (if any) stays.
        run.failure = HostFailure::kCancelled;
        run.reason = QStringLiteral("was cancelled at line length %1").arg(lineLength);
        return run;
    }

    // A host that ended while idle (killed from outside, say) is started again once.
    for (int attempt = 0;; ++attempt) {
        HostRun started = StartLocked();
        if (started.Failed()) {
            started.lineLength = lineLength;
            return started;
        }

        // Source and result are the same pixels, so the host gets one block and writes it in
        // place.
        const bool inPlace = src.Pointer() == dst.Pointer();
        platform::BitmapSection* source = src.handle();
        // A block with no shared descriptor cannot be mapped by the host, so its rows are copied
        // into a shared block first.
        const bool ownSource = source->SharedMemory() < 0;
        if (ownSource) {
            source = OwnBlock(ownSource_, src);
            if (source == nullptr) break;
            CopyRows(src.Pointer(), src.Stride(), source->Bits(), source->Stride(), src.Width(),
                     src.Height());
        }
        platform::BitmapSection* result = source;
        bool ownResult = ownSource;
        if (!inPlace) {
            result = dst.handle();
            // A result without a section, or without shared memory, goes to a block of the host's
            // own; its rows are copied back after the run.
            ownResult = result == nullptr || result->SharedMemory() < 0;
            if (ownResult) result = OwnBlock(ownResult_, dst);
            if (result == nullptr) break;
        }

        HostWire::Run request;
        request.lineLength = lineLength;
        request.directions = kEffectDirections;
        request.calls = calls;
        request.source = WirePicture(*source, src);
        request.result = WirePicture(*result, dst);
        // A block of the host's own has its own stride, which may differ from the Cimage's.
        if (ownSource) request.source.stride = source->Stride();
        if (ownResult) request.result.stride = result->Stride();
        // Descriptors go only with pictures the host does not hold mapped as needed.
        int fds[2];
        int fdCount = 0;
        const auto attach = [&](HostWire::Picture& p, const platform::BitmapSection& s,
                                bool writable) {
            for (int i = 0; i < 2; ++i)
                if (heldSerial_[i] == p.serial && (heldWritable_[i] || !writable)) return;
            // The descriptor field gives the picture's index among the descriptors attached to
            // this message.
            p.descriptor = fdCount;
            fds[fdCount++] = s.SharedMemory();
        };
        attach(request.source, *source, inPlace);
        if (!inPlace) attach(request.result, *result, true);

        iovec part{&request, sizeof request};
        // The buffer is sized and aligned for two descriptors; the lengths below cover only those
        // actually sent.
        alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (fdCount > 0) {
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(fdCount * sizeof(int));
            cmsghdr* c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(fdCount * sizeof(int));
            std::memcpy(CMSG_DATA(c), fds, fdCount * sizeof(int));
        }
        ssize_t sent = -1;
        do {
            // MSG_NOSIGNAL turns a write to a host that has gone away into EPIPE instead of a
            // SIGPIPE.
            sent = sendmsg(socket_, &message, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        // A failed send usually means the host ended while idle. It is reaped, and the first
        // attempt starts a new one.
        if (sent != sizeof request) {
            KillHost();
            if (attempt == 0) continue;
            run.failure = HostFailure::kNoHost;
            run.reason =
                QStringLiteral("The effect host %1 did not take the run.").arg(Native(program_));
            return run;
        }
        // From here on the host is taken to hold both pictures; the source is writable only in
        // place.
        heldSerial_[0] = request.source.serial;
        heldWritable_[0] = inPlace;
        heldSerial_[1] = request.result.serial;
        heldWritable_[1] = true;

        HostWire::Done done;
        ssize_t got = 0;
        const TimeValue limit = Limit();
        // The wait grows with the call count; a limit of 10 s with 3 calls waits up to 30 s.
        const Wait wait = Receive(&done, sizeof done, limit * calls, &got);
        if (wait != Wait::kAnswered) return EndedHost(run, wait, false, limit);
        // done.calls is checked against the calls asked for, so copying the times stays within the
        // calls requested.
        if (got != sizeof done || done.kind != HostWire::Kind::kDone || done.calls < 0 ||
            done.calls > calls) {
            KillHost();
            run.failure = HostFailure::kNoHost;
            run.reason = QStringLiteral("The effect host %1 did not answer as it must.")
                             .arg(Native(program_));
            return run;
        }
        if (done.mapError != 0) {
            // The held pictures are forgotten, so the next run sends both descriptors again while
            // the host stays alive.
            heldSerial_[0] = heldSerial_[1] = 0;
            run.failure = HostFailure::kNoHost;
            run.reason = QStringLiteral("The effect host could not map the pictures: %1")
                             .arg(ErrorWords(done.mapError));
            return run;
        }
        run.called = done.calls > 0;
        run.status = done.status;
        run.times.assign(done.times, done.times + done.calls);
        // Every timed call can raise longest_, and with it Limit for later runs, unless a fixed
        // limit is set.
        for (TimeValue t : run.times) longest_ = std::max(longest_, t);
        // The result's rows come back only when a call wrote them: a failing call writes
        // nothing, and the block may hold an earlier run's result.
        const bool wrote = done.status == CORVEXA_OK || done.calls > 1;
        if (ownResult && wrote)
            CopyRows(result->Bits(), result->Stride(), dst.Pointer(), dst.Stride(), dst.Width(),
                     dst.Height());
        return run;
    }
    // Reached only through break, when a shared block could not be created.
    run.failure = HostFailure::kNoHost;
    run.reason = QStringLiteral(
        "There is not enough memory to share the pictures with the "
        "effect host.");
    return run;
}

}  // namespace API
