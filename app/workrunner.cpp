#include "workrunner.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>

#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

void WorkRunner::Run(const std::function<void()>& work, std::function<void()> stop) {
    if (busy_) throw std::logic_error("Work was started while other work was still running.");
    busy_ = true;
    stopped_ = false;
    stop_ = std::move(stop);
    clock_.start();
    bool cursorShown = false;
    QTimer cursor;
    cursor.setSingleShot(true);
    QObject::connect(&cursor, &QTimer::timeout, [&cursorShown] {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        cursorShown = true;
    });
    // Work that can be stopped is quick as a rule (a run in a host): its cursor waits.
    if (stop_) {
        cursor.start(kBusyLookMs);
    } else {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        cursorShown = true;
    }
    std::exception_ptr error;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Paints, timers and the window manager's messages go on; clicks and keys wait unless
    // they may stop the work.
    loop.exec(stop_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    worker.join();
    cursor.stop();
    if (cursorShown) QGuiApplication::restoreOverrideCursor();
    stop_ = nullptr;
    busy_ = false;
    if (error) std::rethrow_exception(error);
}

bool WorkRunner::Stop() {
    if (!busy_ || !stop_) return false;
    stopped_ = true;
    stop_();
    return true;
}
