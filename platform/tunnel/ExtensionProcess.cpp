#include "platform/tunnel/ExtensionProcess.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <unistd.h>

namespace {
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

void endExtensionProcess(int status)
{
    // Held until the end, so a worker thread cannot leave half a line behind.
    outputMutex().lock();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
