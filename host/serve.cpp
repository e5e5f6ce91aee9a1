#include "serve.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "corvexa.h"
#include "effecthostwire.h"
#include "precisetime.h"

namespace {

// Set while the effect runs; the watch on the program reads it.
std::atomic<bool> inCall{false};
std::atomic<bool> programGone{false};

// Waits for the program's end of the socket to close. While a call runs, that ends the
// host at once: a call that never returns must not outlive the program that was waiting
// for it. Between calls the serving loop reads the end of the socket and stops itself.
void WatchProgram(int socket) {
    pollfd watch{socket, POLLRDHUP, 0};
    for (;;) {
        const int ready = poll(&watch, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return;
        if (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) break;
    }
    programGone.store(true);
    if (inCall.load()) _exit(0);
}

bool SendAll(int socket, const void* message, size_t bytes) {
    for (;;) {
        const ssize_t sent = send(socket, message, bytes, MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(bytes)) return true;
        if (sent < 0 && errno == EINTR) continue;
        return false;
    }
}

void CopyReason(char (&to)[1024], const std::string& text) {
    std::snprintf(to, sizeof to, "%s", text.c_str());
}

// The loader's words with the private copy's name replaced by the file the user named.
std::string LoaderReason(const char* copyPath, const char* libraryName) {
    const char* error = dlerror();
    std::string reason = error != nullptr ? error : "unknown reason";
    const std::string copy = copyPath;
    for (size_t at = reason.find(copy); at != std::string::npos;
         at = reason.find(copy, at + std::strlen(libraryName)))
        reason.replace(at, copy.size(), libraryName);
    return reason;
}

// Makes every page of a new mapping present and used once, for writing when `writable`,
// so that the timed call meets the pictures as a call in the program meets its own: the
// first access to each page through a new mapping costs the first call several
// milliseconds at 800 x 600 otherwise. Making the pages present is not enough: in a
// virtual machine here the first access through each new page-table entry still cost
// about 5 us with no fault counted, so each page is also read, and written back.
void Prefault(uint8_t* start, size_t bytes, bool writable) {
    madvise(start, bytes, writable ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (size_t at = 0; at < bytes; at += page) {
        volatile uint8_t* p = start + at;
        const uint8_t value = *p;
        if (writable) *p = value;
    }
}

// One picture's memory, mapped while runs keep naming it.
struct Mapping {
    uint64_t serial = 0;
    uint8_t* start = nullptr;
    size_t bytes = 0;
    bool writable = false;
};

class Pictures {
public:
    ~Pictures() {
        for (Mapping& m : held_) Unmap(m);
    }

    // The pixels of `picture`, mapped from its descriptor in `fds` unless held already;
    // null with errno set when that fails. A source that is only read is mapped read-only,
    // so a build that writes into it fails there instead of changing the program's picture.
    uint8_t* Map(const HostWire::Picture& picture, bool writable, const int* fds, int fdCount,
                 Mapping* into) {
        for (Mapping& m : held_) {
            if (m.serial == picture.serial && m.bytes == picture.bytes &&
                (m.writable || !writable)) {
                *into = m;
                m = Mapping{};
                return into->start;
            }
        }
        const uint64_t needed =
            uint64_t(picture.stride) * uint64_t(picture.height - 1) + uint64_t(picture.width) * 3;
        if (picture.width < 1 || picture.height < 1 || picture.stride < picture.width * 3 ||
            needed > picture.bytes) {
            errno = EINVAL;
            return nullptr;
        }
        if (picture.descriptor < 0 || picture.descriptor >= fdCount) {
            errno = EBADF;
            return nullptr;
        }
        void* start = mmap(nullptr, picture.bytes, PROT_READ | (writable ? PROT_WRITE : 0),
                           MAP_SHARED, fds[picture.descriptor], 0);
        if (start == MAP_FAILED) return nullptr;
        Prefault(static_cast<uint8_t*>(start), picture.bytes, writable);
        *into = Mapping{picture.serial, static_cast<uint8_t*>(start), picture.bytes, writable};
        return into->start;
    }

    // Keeps exactly the mappings of this run; the others are let go.
    void Keep(Mapping a, Mapping b) {
        for (Mapping& m : held_) Unmap(m);
        held_[0] = a;
        held_[1] = b;
    }

private:
    static void Unmap(Mapping& m) {
        if (m.start != nullptr) munmap(m.start, m.bytes);
        m = Mapping{};
    }

    Mapping held_[2];
};

ImageDescriptor Descriptor(const HostWire::Picture& picture, uint8_t* pixels) {
    ImageDescriptor d{};
    d.Width = picture.width;
    d.Height = picture.height;
    d.Stride = picture.stride;
    d.Channels = 3;
    d.Reserved1 = 0;
    d.Pointer = pixels;
    return d;
}

void Answer(HostWire::Done& done, PencilDrawingFn pencilDrawing, const HostWire::Run& run,
            const int* fds, int fdCount, Pictures& pictures) {
    const bool inPlace = run.result.serial == run.source.serial;
    Mapping source, result;
    uint8_t* sourcePixels = pictures.Map(run.source, inPlace, fds, fdCount, &source);
    uint8_t* resultPixels = sourcePixels;
    if (sourcePixels != nullptr && !inPlace)
        resultPixels = pictures.Map(run.result, true, fds, fdCount, &result);
    if (sourcePixels == nullptr || resultPixels == nullptr) {
        done.mapError = errno != 0 ? errno : EINVAL;
        pictures.Keep(source, result);
        return;
    }
    pictures.Keep(source, result);

    const ImageDescriptor src = Descriptor(run.source, sourcePixels);
    const ImageDescriptor dst = Descriptor(run.result, resultPixels);
    const int32_t calls = run.calls < 1 ? 1 : std::min(run.calls, HostWire::kMaxCalls);
    inCall.store(true);
    if (programGone.load()) _exit(0);
    for (int32_t k = 0; k < calls; ++k) {
        const API::TimeValue t1 = API::GetPreciseTime();
        done.status = pencilDrawing(&src, &dst, run.lineLength, run.directions);
        const API::TimeValue t2 = API::GetPreciseTime();
        done.times[k] = t2 - t1;
        done.calls = k + 1;
        if (done.status != CORVEXA_OK) break;
    }
    inCall.store(false);
}

}  // namespace

int Serve(const char* libraryName) {
    using namespace HostWire;
    struct stat info {};
    if (fstat(kSocketFd, &info) != 0 || !S_ISSOCK(info.st_mode) || fstat(kLibraryFd, &info) != 0) {
        std::fputs("tessorin-effect-host: started without the program's socket and library.\n",
                   stderr);
        return 2;
    }
    // A crash of the library must end the host by its signal, so the program can name it,
    // also in sanitized builds whose run-time catches these signals to report and exit.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        std::signal(sig, SIG_DFL);

    char copyPath[64];
    std::snprintf(copyPath, sizeof copyPath, "/proc/self/fd/%d", kLibraryFd);
    Loaded loaded;
    // Every symbol is bound now, so a missing one is a reason to give rather than a crash
    // at the first call.
    void* handle = dlopen(copyPath, RTLD_NOW | RTLD_LOCAL);
    PencilDrawingFn pencilDrawing = nullptr;
    if (handle == nullptr) {
        loaded.problem = LoadProblem::kNotLoaded;
        CopyReason(loaded.reason, LoaderReason(copyPath, libraryName));
    } else {
        pencilDrawing = reinterpret_cast<PencilDrawingFn>(dlsym(handle, "PencilDrawing"));
        if (pencilDrawing == nullptr) loaded.problem = LoadProblem::kNoEntryPoint;
    }
    close(kLibraryFd);
    if (!SendAll(kSocketFd, &loaded, sizeof loaded) || pencilDrawing == nullptr) return 0;

    std::thread(WatchProgram, kSocketFd).detach();
    Pictures pictures;
    for (;;) {
        Run run;
        iovec part{&run, sizeof run};
        alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(kSocketFd, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;  // the program closed its end: done

        int fds[2] = {-1, -1};
        int fdCount = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            const int n = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            for (int i = 0; i < n && fdCount < 2; ++i)
                std::memcpy(&fds[fdCount++], CMSG_DATA(c) + i * sizeof(int), sizeof(int));
        }
        if (got != sizeof run || run.kind != Kind::kRun || (message.msg_flags & MSG_CTRUNC)) {
            std::fputs("tessorin-effect-host: a message out of turn from the program.\n", stderr);
            return 3;
        }
        Done done;
        Answer(done, pencilDrawing, run, fds, fdCount, pictures);
        for (int i = 0; i < fdCount; ++i) close(fds[i]);
        if (!SendAll(kSocketFd, &done, sizeof done)) return 0;
    }
}
