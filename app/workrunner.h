#pragma once
// Long work off the UI thread: a worker thread runs it while the UI thread's event loop goes
// on, so the window repaints, its timers tick and it answers the window manager. The UI
// thread can ask the running work to end early through a stop function the work was
// started with (for work that can be ended from outside, such as a child process).

#include <QElapsedTimer>

#include <functional>

class WorkRunner {
public:
    // Work that can be stopped and is shorter than this shows no busy cursor, so quick runs
    // do not make it flicker.
    static constexpr int kBusyLookMs = 150;

    // Runs `work` on a worker thread and returns once it has ended, showing a busy cursor
    // meanwhile (for work that can be stopped, once it has taken kBusyLookMs). Work without
    // a stop function holds the user's clicks
    // and keys until it ends. Work with one (called on the UI thread by Stop) lets them
    // through, so a key or a click can stop it: the caller's handlers must then refuse
    // whatever would touch the pictures in use while Busy(). An exception the work throws
    // comes out here. Work started while other work runs is an error (std::logic_error):
    // the pictures in use would be changed under it.
    void Run(const std::function<void()>& work, std::function<void()> stop = {});

    bool Busy() const { return busy_; }
    // Whether the running work can be stopped.
    bool Stoppable() const { return busy_ && stop_ != nullptr; }
    // Milliseconds since the running work began; 0 when none runs.
    qint64 Elapsed() const { return busy_ ? clock_.elapsed() : 0; }

    // Asks the running work to end early through its stop function. False when no work runs
    // or the work cannot be stopped; it then runs to its end.
    bool Stop();
    // Whether the last work was asked to stop.
    bool Stopped() const { return stopped_; }

private:
    bool busy_ = false;
    bool stopped_ = false;
    std::function<void()> stop_;
    QElapsedTimer clock_;
};
