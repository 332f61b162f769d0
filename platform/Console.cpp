#include "platform/Console.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>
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

// Control characters other than a line break and a tab: C0, DEL and C1 (which some terminals
// also obey).
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7f && u <= 0x9f);
}

// A line as it is written. Reports are printed across lines, so a line break stays; any other
// control character that a file or host name may bring in (a terminal's escape sequences, a
// carriage return that would write over what the line showed) is written as \xNN, so that no
// name can drive the terminal the app runs in.
QString printable(const QString& line)
{
    if (std::none_of(line.cbegin(), line.cend(), isControl))
        return line;
    QString shown;
    shown.reserve(line.size() + 8);
    for (const QChar c : line) {
        if (isControl(c))
            shown += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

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

void ConsoleOutput::writeLine(const QString& text)
{
    const QString line = printable(text);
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

void quietToolkitInformation()
{
    // Rules set here rank below the environment's but above a qtlogging.ini in the user's or the
    // system's configuration folders, so with such a file its rules are left to stand alone.
    if (!QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("QtProject/qtlogging.ini")).isEmpty())
        return;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.*.info=false"));
}
