// Pings a window as a window manager does and logs how long each answer takes.
//   wmping PID LOG [INTERVAL_MS]
// Finds the top-level window of process PID that the window manager lists (_NET_CLIENT_LIST,
// _NET_WM_PID), then sends it a _NET_WM_PING every INTERVAL_MS (default 5) until it gets
// SIGINT or SIGTERM or the window goes away. A client answers a ping from its event loop by
// sending the message back to the root window, so the time to the answer is the time the
// program's UI thread was away from its event loop. Each ping is one line of LOG:
//   SEQUENCE SENT ANSWERED
// in seconds of the real-time clock (CLOCK_REALTIME, as `date +%s.%N` prints it); ANSWERED
// is -1 for a ping still unanswered at the end.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

volatile sig_atomic_t g_stop = 0;
bool g_gone = false;

void Stop(int) { g_stop = 1; }

int IgnoreErrors(Display*, XErrorEvent* error) {
    // A ping to a window that has just been destroyed.
    if (error->error_code == BadWindow) g_gone = true;
    return 0;
}

double Now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<unsigned long> Property(Display* d, Window w, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &rest,
                           &data) == Success &&
        data != nullptr && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

Window FindWindow(Display* d, long pid) {
    const Window root = DefaultRootWindow(d);
    const Atom clients = XInternAtom(d, "_NET_CLIENT_LIST", False);
    const Atom wmPid = XInternAtom(d, "_NET_WM_PID", False);
    for (const unsigned long w : Property(d, root, clients, XA_WINDOW)) {
        const auto owner = Property(d, w, wmPid, XA_CARDINAL);
        if (!owner.empty() && static_cast<long>(owner.front()) == pid) return w;
    }
    return None;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wmping PID LOG [INTERVAL_MS]\n");
        return 2;
    }
    const long pid = std::strtol(argv[1], nullptr, 10);
    const double interval = (argc > 3 ? std::atof(argv[3]) : 5.0) / 1000.0;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "wmping: no display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    signal(SIGINT, Stop);
    signal(SIGTERM, Stop);
    const Window root = DefaultRootWindow(d);
    // Answers are sent to the root window, to the clients that select structure or
    // substructure events there (toolkits differ in the mask they send with).
    XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);

    Window target = None;
    while (!g_stop && target == None) {
        target = FindWindow(d, pid);
        if (target == None) {
            const timespec pause{0, 20'000'000};
            nanosleep(&pause, nullptr);
        }
    }
    if (target == None) return 1;
    std::fprintf(stderr, "wmping: window 0x%lx\n", target);

    struct Sent {
        double at;
        double answered;
    };
    std::map<long, Sent> pings;
    long next = 1;
    double due = Now(CLOCK_MONOTONIC);
    const double offset = Now(CLOCK_REALTIME) - Now(CLOCK_MONOTONIC);
    while (!g_stop && !g_gone) {
        const double now = Now(CLOCK_MONOTONIC);
        if (now >= due) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = target;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(ping);
            // The timestamp field carries the ping's number; the answer returns it.
            event.xclient.data.l[1] = next;
            event.xclient.data.l[2] = static_cast<long>(target);
            XSendEvent(d, target, False, NoEventMask, &event);
            XFlush(d);
            pings[next++] = {now, -1};
            due += interval;
            if (due < now) due = now + interval;
        }
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        const int wait = static_cast<int>((due - Now(CLOCK_MONOTONIC)) * 1000);
        if (XPending(d) == 0) poll(&fd, 1, wait > 0 ? wait : 0);
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == DestroyNotify && event.xdestroywindow.window == target) g_gone = true;
            if (event.type != ClientMessage || event.xclient.message_type != protocols ||
                static_cast<Atom>(event.xclient.data.l[0]) != ping)
                continue;
            const auto found = pings.find(event.xclient.data.l[1]);
            if (found != pings.end() && found->second.answered < 0)
                found->second.answered = Now(CLOCK_MONOTONIC);
        }
    }
    FILE* log = std::fopen(argv[2], "w");
    if (log == nullptr) return 1;
    for (const auto& [sequence, sent] : pings)
        std::fprintf(log, "%ld %.6f %.6f\n", sequence, sent.at + offset,
                     sent.answered < 0 ? -1.0 : sent.answered + offset);
    std::fclose(log);
    XCloseDisplay(d);
    return 0;
}
