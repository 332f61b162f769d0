#include "platform/Console.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <utility>

#include <unistd.h>

namespace {
QMutex& consoleMutex()
{
    static QMutex mutex;
    return mutex;
}
ConsoleCapture* g_capture = nullptr;
std::function<void(const QString&)> g_sink;
thread_local ConsoleHold* t_hold = nullptr;

bool stdoutIsTerminal()
{
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

} // namespace

// Where lines go; called with the console's lock held.
class ConsoleOutput {
public:
    static void writeLine(const QString& line);
    static void endBatch();
};

void ConsoleOutput::writeLine(const QString& line)
{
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
}

void ConsoleOutput::endBatch()
{
    if (!g_capture && !g_sink && stdoutIsTerminal())
        std::fflush(stdout);
}

void console(const QString& line)
{
    if (t_hold) {
        t_hold->m_lines.append(line);
        return;
    }
    QMutexLocker lock(&consoleMutex());
    ConsoleOutput::writeLine(line);
    ConsoleOutput::endBatch();
}

void console(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    if (t_hold) {
        for (const QString& line : lines)
            console(line);
        return;
    }
    QMutexLocker lock(&consoleMutex());
    for (const QString& line : lines)
        ConsoleOutput::writeLine(line);
    ConsoleOutput::endBatch();
}

ConsoleHold::ConsoleHold()
    : m_previous(t_hold)
{
    t_hold = this;
}

ConsoleHold::~ConsoleHold()
{
    t_hold = m_previous;
}

QStringList ConsoleHold::take()
{
    return std::exchange(m_lines, {});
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
