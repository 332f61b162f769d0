#include "platform/Console.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {
QMutex& consoleMutex()
{
    static QMutex mutex;
    return mutex;
}
ConsoleCapture* g_capture = nullptr;
std::function<void(const QString&)> g_sink;
} // namespace

void console(const QString& line)
{
    QMutexLocker lock(&consoleMutex());
    if (g_capture) {
        g_capture->append(line);
        return;
    }
    if (g_sink) {
        g_sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void setConsoleSink(std::function<void(const QString&)> sink)
{
    QMutexLocker lock(&consoleMutex());
    g_sink = std::move(sink);
}

ConsoleCapture::ConsoleCapture()
{
    QMutexLocker lock(&consoleMutex());
    m_previous = g_capture;
    g_capture = this;
}

ConsoleCapture::~ConsoleCapture()
{
    QMutexLocker lock(&consoleMutex());
    g_capture = m_previous;
}

void ConsoleCapture::append(const QString& line)
{
    m_lines.append(line);
}

QStringList ConsoleCapture::lines() const
{
    QMutexLocker lock(&consoleMutex());
    return m_lines;
}

bool ConsoleCapture::contains(const QString& line) const
{
    return lines().contains(line);
}

void ConsoleCapture::clear()
{
    QMutexLocker lock(&consoleMutex());
    m_lines.clear();
}
