#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>

// Runs `work` on a worker thread and waits for it while the calling thread (the user-interface
// thread) keeps serving its events: windows repaint and other threads' requests are delivered,
// but no key or mouse input is taken until it ends. An error raised by `work` is raised here.
// For anything that reaches the network or may wait on a slow disk from a window's handler.
template <class F>
auto runAside(F &&work) -> std::invoke_result_t<F &>
{
    using R = std::invoke_result_t<F &>;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result;
    QFuture<void> future = QtConcurrent::run([&] {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                result.emplace(true);
            } else {
                result.emplace(work());
            }
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (!future.isFinished()) {
        QFutureWatcher<void> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    future.waitForFinished();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>)
        return std::move(*result);
}

// Whether the caller is the application's interface thread (false before the application exists).
inline bool onTheInterfaceThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs `work` on the interface thread and waits for it: for work running aside that must show
// something (a notice, the splash's status) while the interface thread serves events in runAside.
template <class F>
void onInterfaceThread(F &&work)
{
    if (!QCoreApplication::instance() || onTheInterfaceThread())
        work();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(work),
                                  Qt::BlockingQueuedConnection);
}
