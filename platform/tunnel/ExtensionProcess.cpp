#include "platform/tunnel/ExtensionProcess.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

namespace {
// Long enough for any completion that is merely running; a worker stuck longer is left behind.
constexpr int completionWaitMs = 2000;

QMutex& outputMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

void writeHostLine(const QByteArray& line)
{
    const QByteArray bytes = line + '\n';
    QMutexLocker lock(&outputMutex());
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void waitForQueuedCompletions()
{
    // Only the main thread waits: a worker waiting for the pool would wait for itself.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QThreadPool::globalInstance()->waitForDone(completionWaitMs);
}

void endExtensionProcess(int status)
{
    // A completion still running on a worker is answered first.
    waitForQueuedCompletions();
    // Held until the end, so a worker thread cannot leave half a line behind.
    outputMutex().lock();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
