#include "workrunner.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>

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
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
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
    // Paints, timers and the window manager's messages go on; clicks and keys wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QGuiApplication::restoreOverrideCursor();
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
