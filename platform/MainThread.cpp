#include "platform/MainThread.h"

#include "platform/HandOver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

void onMain(std::function<void()> fn)
{
    onMain(QCoreApplication::instance(), std::move(fn));
}

void onMain(QObject* context, std::function<void()> fn)
{
    if (!context)
        return;
    queueTo(context, std::move(fn));
}

void onMainAfter(int delayMs, QObject* context, std::function<void()> fn)
{
    // The timer is created on the main thread so that it fires even when the caller is a
    // pool thread without an event loop.
    onMain(context, [delayMs, context, fn = std::move(fn)]() mutable {
        // Qt makes delays of 2 s and more coarse, firing up to 5 % early; a delay is a minimum.
        QTimer::singleShot(delayMs, Qt::PreciseTimer, context, std::move(fn));
    });
}

void runInBackground(std::function<void()> fn)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    handOver(std::move(fn), [pool](auto work) { pool->start(std::move(work)); });
}

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
