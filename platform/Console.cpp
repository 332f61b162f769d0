#include "platform/Console.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>
#include <map>
#include <memory>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <stdio_ext.h>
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
bool isControl(char16_t u)
{
    return (u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7f && u <= 0x9f);
}

// What a name may not bring into a line: the controls above, and whatever ends a line.
bool breaksName(char16_t u)
{
    return isControl(u) || u == u'\n' || u == 0x2028 || u == 0x2029;
}

// The text with every character that stop selects written as \xNN (\uNNNN above U+00FF).
template <bool (*stop)(char16_t)> QString escaped(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return stop(c.unicode()); }))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!stop(c.unicode()))
            shown += c;
        else if (c.unicode() <= 0xff)
            shown += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    return shown;
}

// A line as it is written. Reports are printed across lines, so a line break stays (names
// inside them come escaped, see consoleName); any other control character that a file or host
// name may bring in (a terminal's escape sequences, a carriage return that would write over
// what the line showed) is written as \xNN, so that no name can drive the terminal the app
// runs in.
QString printable(const QString& line)
{
    return escaped<isControl>(line);
}

bool stdoutIsTerminal()
{
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

// Whatever else writes into the same file or pipe (Qt's warnings on standard error, when both
// go to one log) must land between our lines, never inside one. The C library writes its buffer
// out whole when it flushes it, but splits what does not fit: so the buffer holds whole lines
// only, each line that would not fit sends the ones before it first, and a line longer than the
// whole buffer goes out on its own in one write(). The buffer stays, for speed, and is written
// when it fills, when the process ends and, on a terminal, after every batch.
void writeWhole(const QByteArray& bytes)
{
    const size_t size = size_t(bytes.size());
    const size_t capacity = ::__fbufsize(stdout);
    // Before its first use the buffer has no size yet; it is never smaller than this.
    constexpr size_t smallestBuffer = 512;
    if (capacity == 0 ? size >= smallestBuffer : size > capacity) {
        std::fflush(stdout);
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += size_t(n);
        }
        return;
    }
    if (capacity != 0 && ::__fpending(stdout) + size > capacity)
        std::fflush(stdout);
    std::fwrite(bytes.constData(), 1, size, stdout);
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
    writeWhole(line.toUtf8() + '\n');
}

void ConsoleOutput::endBatch()
{
    if (!g_capture && !g_sink && stdoutIsTerminal())
        std::fflush(stdout);
}

const QLoggingCategory& consoleCategory(const char* name)
{
    // A category keeps the pointer to its name: the names live here, with their categories.
    struct Named {
        explicit Named(QByteArray text)
            : name(std::move(text))
            , category(name.constData())
        {
        }
        const QByteArray name;
        const QLoggingCategory category;
    };
    static QMutex mutex;
    static std::map<QByteArray, std::unique_ptr<Named>> categories;
    QMutexLocker lock(&mutex);
    std::unique_ptr<Named>& named = categories[QByteArray(name)];
    if (!named)
        named = std::make_unique<Named>(QByteArray(name));
    return named->category;
}

void console(const QLoggingCategory& category, const QString& line)
{
    if (!category.isInfoEnabled())
        return;
    if (t_hold) {
        t_hold->m_lines.append(line);
        return;
    }
    QMutexLocker lock(&consoleMutex());
    ConsoleOutput::writeLine(line);
    ConsoleOutput::endBatch();
}

void console(const QLoggingCategory& category, const QStringList& lines)
{
    if (lines.isEmpty() || !category.isInfoEnabled())
        return;
    if (t_hold) {
        for (const QString& line : lines)
            console(category, line);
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

QString consoleName(const QString& name)
{
    return escaped<breaksName>(name);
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
