/* Tries the effect library as programs we do not write use it: a C host that loads it with
 * dlopen and then forks, cancels threads, takes signals through a signalfd, loads and
 * unloads it over and over, changes the rounding mode, passes a short record or a picture
 * of one row and a million columns.
 *
 *   host_probe LIBRARY CASE [FILE...]
 *
 * Each case runs in a child process with a time limit, so a hang or a crash in the library
 * fails the case instead of the test run. Exit status 0 when the case holds. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fenv.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "corvexa.h"

/* The picture: 640 x 480, or a full-HD one where a call must last long enough for the host
 * to act during it. */
enum { kMaxWidth = 1920, kMaxHeight = 1080, kMaxBytes = (kMaxWidth * 3 + 4) * kMaxHeight };
enum { kLength = 16, kDirections = 8 };
/* Repetitions: fewer in a sanitized build, where each call and each child's exit (with its
 * leak check) cost many times more. */
#if defined(__SANITIZE_ADDRESS__)
enum { kRounds = 25 };
#else
enum { kRounds = 60 };
#endif
/* The exit status of a case that does not run in this build (CTest counts it as skipped). */
enum { kSkipped = 77 };
static int kWidth = 640, kHeight = 480, kStride = 640 * 3 + 4;

static const char* gLibrary;
static void* gHandle;
static PencilDrawingFn gDraw;
static uint8_t gSource[kMaxBytes];
static uint8_t gExpected[kMaxBytes];

/* Ends at once: other threads may still be inside the library, whose destructors an exit()
 * would run under them. */
#define FAIL(...)                                  \
    do {                                           \
        fprintf(stderr, "FAIL: " __VA_ARGS__);     \
        fprintf(stderr, " (line %d)\n", __LINE__); \
        _exit(1);                                  \
    } while (0)

#if defined(__SANITIZE_ADDRESS__)
/* The leak check a sanitized program runs at exit stops every thread it knows of; a child
 * forked from a case with threads still lists the case's threads, which are not in the
 * child, and spends seconds (tens under load) trying to stop them. A forked child that
 * got through exit() (the library's destructors included) ends here, before that
 * check; the case process itself keeps it. Registered before the library is loaded, so it
 * runs after the library's destructors. */
static pid_t gCasePid;
static void EndForkedChildBeforeLeakCheck(void) {
    if (getpid() != gCasePid) _exit(0);
}
#endif

static void Load(void) {
    gHandle = dlopen(gLibrary, RTLD_NOW | RTLD_LOCAL);
    if (gHandle == NULL) FAIL("cannot load %s: %s", gLibrary, dlerror());
    gDraw = (PencilDrawingFn)dlsym(gHandle, "PencilDrawing");
    if (gDraw == NULL) FAIL("no PencilDrawing in %s", gLibrary);
}

static void Unload(void) {
    if (dlclose(gHandle) != 0) FAIL("dlclose: %s", dlerror());
    gHandle = NULL;
    gDraw = NULL;
}

static ImageDescriptor Record(uint8_t* pixels) {
    ImageDescriptor d;
    memset(&d, 0, sizeof d);
    d.Width = kWidth;
    d.Height = kHeight;
    d.Stride = kStride;
    d.Channels = 3;
    d.Pointer = pixels;
    return d;
}

/* Draws the test picture into `out`; returns the status. */
static int32_t Draw(uint8_t* out) {
    const ImageDescriptor src = Record(gSource), dst = Record(out);
    return gDraw(&src, &dst, kLength, kDirections);
}

/* Draws and compares with the drawing made before the case began. */
/* Output blocks, one for each thread that draws (0: the main thread), made before any
 * thread starts: a forked child must still reach the block of a thread it does not have. */
enum { kSlots = 4 };
static uint8_t* gOut[kSlots];

/* Draws into block `slot` and compares with the drawing made before the case began. */
static void DrawAndCheckIn(int slot, const char* where) {
    uint8_t* out = gOut[slot];
    const int32_t status = Draw(out);
    if (status != CORVEXA_OK) FAIL("%s: status %d", where, status);
    for (int y = 0; y < kHeight; ++y)
        if (memcmp(out + y * kStride, gExpected + y * kStride, kWidth * 3) != 0)
            FAIL("%s: row %d differs from the first drawing", where, y);
}

static void DrawAndCheck(const char* where) { DrawAndCheckIn(0, where); }

/* Waits up to `seconds` for `pid`; kills it then. Returns its wait status, or -1 when it
 * had to be killed. */
static int WaitFor(pid_t pid, double seconds) {
    for (double waited = 0; waited < seconds; waited += 0.002) {
        int status;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        const struct timespec pause = {0, 2000000};
        nanosleep(&pause, NULL);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    return -1;
}

static void ExpectExited(int status, const char* what, int index) {
    if (status == -1) FAIL("%s %d: the child hung", what, index);
    if (!WIFEXITED(status))
        FAIL("%s %d: the child died by signal %d", what, index, WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) FAIL("%s %d: the child failed", what, index);
}

/* ---- fork ---- */

enum ChildEnd { kExit, kUnloadThenExit };

/* Forks; the child draws (if asked), ends as told and must do so within a few seconds. */
static void ForkOnce(int draw, enum ChildEnd end, const char* what, int index) {
    const pid_t pid = fork();
    if (pid < 0) FAIL("fork");
    if (pid == 0) {
        if (draw) DrawAndCheck("forked child");
        if (end == kUnloadThenExit) Unload();
        exit(0);
    }
    ExpectExited(WaitFor(pid, 20.0), what, index);
}

static int Fork(void) {
    /* Never called, pool asleep. */
    for (int i = 0; i < 5; ++i) ForkOnce(0, kExit, "never called, exit", i);
    usleep(20000);
    for (int i = 0; i < 5; ++i) ForkOnce(0, kUnloadThenExit, "never called, dlclose", i);
    /* Right after a call (the pool still spinning), and later when it sleeps. */
    for (int i = 0; i < 10; ++i) {
        DrawAndCheck("parent");
        ForkOnce(i % 2, i % 4 < 2 ? kExit : kUnloadThenExit, "after a call", i);
    }
    for (int i = 0; i < 4; ++i) {
        DrawAndCheck("parent");
        usleep(20000);
        ForkOnce(1, i % 2 ? kExit : kUnloadThenExit, "after a call, pool asleep", i);
    }
    DrawAndCheck("parent after the forks");
    return 0;
}

static volatile int gStop;

static void* DrawUntilStopped(void* slot) {
    while (!gStop) DrawAndCheckIn((int)(intptr_t)slot, "drawing thread");
    return NULL;
}

static int ForkDuringCall(void) {
#if defined(__SANITIZE_ADDRESS__)
    /* The sanitizer's allocator is not made safe for fork: a thread that is freeing memory
     * while another forks leaves its lock taken in the child, whose first new thread then
     * waits on it for ever. The C library's own allocator is, so this case runs in the
     * plain build only. */
    fprintf(stderr, "skipped in a sanitized build: its allocator cannot fork during a call\n");
    return kSkipped;
#endif
    pthread_t threads[2];
    for (int t = 0; t < 2; ++t)
        pthread_create(&threads[t], NULL, DrawUntilStopped, (void*)(intptr_t)(t + 1));
    for (int i = 0; i < kRounds; ++i) {
        const struct timespec pause = {0, (i % 7) * 150000};
        nanosleep(&pause, NULL);
        ForkOnce(1, i % 2 ? kExit : kUnloadThenExit, "during another thread's call", i);
    }
    gStop = 1;
    for (int t = 0; t < 2; ++t) pthread_join(threads[t], NULL);
    return 0;
}

/* ---- cancel ---- */

static void* DrawUntilCancelled(void* unused) {
    (void)unused;
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, NULL);
    for (;;) {
        DrawAndCheckIn(3, "cancelled thread");
        pthread_testcancel();
    }
    return NULL;
}

/* Keeps a core busy, so that the pool's worker is often late and the caller waits for it
 * (a wait is where a cancellation could act). */
static void* Hog(void* unused) {
    (void)unused;
    while (!gStop) {
    }
    return NULL;
}

static int Cancel(void) {
    pthread_t hogs[2];
    for (int t = 0; t < 2; ++t) pthread_create(&hogs[t], NULL, Hog, NULL);
    for (int i = 0; i < 2 * kRounds; ++i) {
        pthread_t thread;
        pthread_create(&thread, NULL, DrawUntilCancelled, NULL);
        const struct timespec pause = {0, 200000 + (i % 13) * 170000};
        nanosleep(&pause, NULL);
        pthread_cancel(thread);
        void* result;
        pthread_join(thread, &result);
        if (result != PTHREAD_CANCELED) FAIL("run %d: the thread was not cancelled", i);
    }
    gStop = 1;
    for (int t = 0; t < 2; ++t) pthread_join(hogs[t], NULL);
    DrawAndCheck("after the cancellations");
    return 0;
}

/* ---- signals ---- */

static int Signals(void) {
    DrawAndCheck("before blocking SIGTERM");
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &term, NULL) != 0) FAIL("pthread_sigmask");
    const int fd = signalfd(-1, &term, SFD_CLOEXEC);
    if (fd < 0) FAIL("signalfd");
    for (int i = 0; i < 20; ++i) {
        kill(getpid(), SIGTERM);
        DrawAndCheck("with SIGTERM pending");
        struct signalfd_siginfo info;
        if (read(fd, &info, sizeof info) != (ssize_t)sizeof info || info.ssi_signo != SIGTERM)
            FAIL("round %d: SIGTERM not read from the signalfd", i);
    }
    close(fd);
    return 0;
}

/* ---- unload ---- */

static int Unloads(void) {
    Unload();
    enum { kWarmUp = 20, kCycles = 300 };
    size_t before = 0;
    for (int i = 0; i < kWarmUp + kCycles; ++i) {
        if (i == kWarmUp) before = mallinfo2().uordblks;
        Load();
        if (i % 10 == 0) DrawAndCheck("freshly loaded");
        Unload();
    }
    const size_t after = mallinfo2().uordblks;
    const double perCycle = after > before ? (double)(after - before) / kCycles : 0.0;
    printf("heap in use %zu -> %zu bytes over %d cycles: %.0f bytes per cycle\n", before, after,
           kCycles, perCycle);
    /* The run-time's reserve for exceptions alone was 72,704 bytes a cycle. */
    if (perCycle > 1024) FAIL("unloading keeps %.0f bytes per cycle", perCycle);
    return 0;
}

/* ---- rounding ---- */

static int Rounding(void) {
    const int modes[] = {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    const char* names[] = {"down", "up", "toward zero"};
    for (int m = 0; m < 3; ++m) {
        if (fesetround(modes[m]) != 0) FAIL("fesetround %s", names[m]);
        for (int i = 0; i < 8; ++i) {
            DrawAndCheck(names[m]);
            if (fegetround() != modes[m]) FAIL("the call changed the caller's rounding mode");
            if (i % 2) usleep(5000);
        }
    }
    fesetround(FE_TONEAREST);
    return 0;
}

/* ---- records ---- */

/* A record that ends before Reserved2, right where the memory ends. */
static int ShortRecord(void) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    uint8_t* block =
        mmap(NULL, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) FAIL("mmap");
    if (mprotect(block + page, page, PROT_NONE) != 0) FAIL("mprotect");
    const size_t used = offsetof(ImageDescriptor, Reserved2);
    ImageDescriptor* src = (ImageDescriptor*)(block + page - 2 * used);
    ImageDescriptor* dst = (ImageDescriptor*)(block + page - used);
    static uint8_t out[kMaxBytes];
    const ImageDescriptor full_src = Record(gSource), full_dst = Record(out);
    memcpy(src, &full_src, used);
    memcpy(dst, &full_dst, used);
    const int32_t status = gDraw(src, dst, kLength, kDirections);
    if (status != CORVEXA_OK) FAIL("status %d", status);
    if (memcmp(out, gExpected, (size_t)kStride * kHeight) != 0) FAIL("the drawing differs");
    return 0;
}

/* ---- a very wide picture ---- */

/* A picture of one row and a million columns at the longest lines: the library's memory
 * must not grow with the width beyond the few bytes per pixel of the picture's own planes.
 * Peak resident memory of the whole process (the probe's own blocks are about 20 MB)
 * stays under a bound of 96 MiB plus 24 MiB per processor (each thread that works has a
 * window of at most 16 MiB); the library once kept 2 GB. */
static int Wide(void) {
    enum { kWideWidth = 1000000 };
    _Static_assert(kWideWidth * 3 <= kMaxBytes, "the wide picture fits a block");
    kWidth = kWideWidth;
    kHeight = 1;
    kStride = kWideWidth * 3;
    const ImageDescriptor src = Record(gSource), first = Record(gExpected), next = Record(gOut[0]);
    if (gDraw(&src, &first, CORVEXA_MAX_LINE_LENGTH, kDirections) != CORVEXA_OK)
        FAIL("first wide drawing");
    if (gDraw(&src, &next, CORVEXA_MAX_LINE_LENGTH, kDirections) != CORVEXA_OK)
        FAIL("second wide drawing");
    if (memcmp(gExpected, gOut[0], (size_t)kStride) != 0) FAIL("the two wide drawings differ");
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const long boundKb = (96 + 24 * (processors > 0 ? processors : 1)) * 1024;
    printf("peak resident memory %ld KB (bound %ld KB)\n", usage.ru_maxrss, boundKb);
    if (usage.ru_maxrss > boundKb)
        FAIL("peak resident memory %ld KB is above %ld KB", usage.ru_maxrss, boundKb);
    return 0;
}

/* ---- run paths ---- */

/* Fails if `path` is an ELF file whose RUNPATH or RPATH has an empty entry (read by the
 * dynamic loader as the current folder). Files that are not ELF are passed over. */
static int CheckRunPath(const char* path) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return 0;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t* bytes = size > (long)sizeof(Elf64_Ehdr) ? malloc((size_t)size) : NULL;
    const int read = bytes != NULL && fread(bytes, 1, (size_t)size, f) == (size_t)size;
    fclose(f);
    int bad = 0;
    const Elf64_Ehdr* eh = (const Elf64_Ehdr*)bytes;
    if (read && memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64) {
        const Elf64_Shdr* sections = (const Elf64_Shdr*)(bytes + eh->e_shoff);
        for (int i = 0; i < eh->e_shnum; ++i) {
            if (sections[i].sh_type != SHT_DYNAMIC) continue;
            const char* strings = (const char*)bytes + sections[sections[i].sh_link].sh_offset;
            const Elf64_Dyn* dyn = (const Elf64_Dyn*)(bytes + sections[i].sh_offset);
            for (; dyn->d_tag != DT_NULL; ++dyn) {
                if (dyn->d_tag != DT_RUNPATH && dyn->d_tag != DT_RPATH) continue;
                const char* list = strings + dyn->d_un.d_val;
                const size_t n = strlen(list);
                int empty = n == 0 || list[0] == ':' || list[n - 1] == ':' || strstr(list, "::");
                if (empty) {
                    fprintf(stderr, "%s: run path with an empty entry: \"%s\"\n", path, list);
                    bad = 1;
                }
            }
        }
    }
    free(bytes);
    return bad;
}

static int RunPaths(int count, char** folders) {
    int bad = CheckRunPath(gLibrary), files = 1;
    for (int i = 0; i < count; ++i) {
        DIR* dir = opendir(folders[i]);
        if (dir == NULL) FAIL("cannot list %s", folders[i]);
        for (struct dirent* e; (e = readdir(dir)) != NULL;) {
            char path[4096];
            snprintf(path, sizeof path, "%s/%s", folders[i], e->d_name);
            struct stat info;
            if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) continue;
            bad |= CheckRunPath(path);
            ++files;
        }
        closedir(dir);
    }
    printf("%d files checked\n", files);
    if (bad) FAIL("a built binary looks for libraries in the current folder");
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s LIBRARY CASE [FOLDER...]\n", argv[0]);
        return 2;
    }
    gLibrary = argv[1];
    const char* which = argv[2];
    /* Buffered output would be written twice by a forked child. */
    setvbuf(stdout, NULL, _IONBF, 0);

    const pid_t pid = fork();
    if (pid < 0) FAIL("fork");
    if (pid == 0) {
        if (strcmp(which, "run-path") == 0) exit(RunPaths(argc - 3, argv + 3));
        if (strcmp(which, "cancel") == 0) {
            kWidth = kMaxWidth;
            kHeight = kMaxHeight;
            kStride = kMaxWidth * 3 + 4;
        }
#if defined(__SANITIZE_ADDRESS__)
        gCasePid = getpid();
        atexit(EndForkedChildBeforeLeakCheck);
#endif
        for (size_t i = 0; i < sizeof gSource; ++i)
            gSource[i] = (uint8_t)((i * 2654435761u) >> 13) ^ (uint8_t)(i / kStride);
        for (int i = 0; i < kSlots; ++i)
            if ((gOut[i] = malloc(kMaxBytes)) == NULL) FAIL("no memory");
        Load();
        if (Draw(gExpected) != CORVEXA_OK) FAIL("first drawing");
        if (strcmp(which, "fork") == 0) exit(Fork());
        if (strcmp(which, "fork-during-call") == 0) exit(ForkDuringCall());
        if (strcmp(which, "cancel") == 0) exit(Cancel());
        if (strcmp(which, "signals") == 0) exit(Signals());
        if (strcmp(which, "unload") == 0) exit(Unloads());
        if (strcmp(which, "rounding") == 0) exit(Rounding());
        if (strcmp(which, "short-record") == 0) exit(ShortRecord());
        if (strcmp(which, "wide") == 0) exit(Wide());
        FAIL("unknown case %s", which);
    }
    const int status = WaitFor(pid, 250.0);
    if (status == -1) FAIL("%s: hung", which);
    if (WIFSIGNALED(status)) FAIL("%s: killed by signal %d", which, WTERMSIG(status));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
