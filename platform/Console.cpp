#include "platform/Console.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include <pthread.h>
#include <stdio_ext.h>
#include <unistd.h>

namespace {
// Lives as long as the process: lines may still be written while it ends.
QMutex& consoleMutex()
{
    static QMutex* const mutex = new QMutex;
    return *mutex;
}
ConsoleCapture* g_capture = nullptr;
std::function<void(const QString&)> g_sink;
thread_local ConsoleHold* t_hold = nullptr;

// Control characters other than a line break and a tab: C0, DEL and C1 (which some terminals
// also obey).
bool isControl(char32_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7f && c <= 0x9f);
}

// The controls that reorder the text around them: the embeddings and overrides, the isolates
// and the marks.
bool isBidiControl(char32_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// What a line may not show as it is: the controls above and the bidirectional ones. Our own
// texts hold neither; a name that brings one in would drive the terminal or turn the line around.
bool breaksLine(char16_t u)
{
    if (u < 0x7f)
        return isControl(u);
    return u <= 0x9f || isBidiControl(u);
}

void appendEscape(QString& shown, char32_t c)
{
    if (c <= 0xff)
        shown += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    else if (c <= 0xffff)
        shown += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    else
        shown += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
}

// A line as it is written. Reports are printed across lines, so a line break stays (names
// inside them come escaped, see consoleName); any other control character that a file or host
// name may bring in (a terminal's escape sequences, a carriage return that would write over
// what the line showed, an override that would show the line backwards) is written as \xNN or
// \uNNNN, so that no name can drive the terminal the app runs in.
QString printable(const QString& line)
{
    if (std::none_of(line.cbegin(), line.cend(), [](QChar c) { return breaksLine(c.unicode()); }))
        return line;
    QString shown;
    shown.reserve(line.size() + 8);
    for (const QChar c : line) {
        if (breaksLine(c.unicode()))
            appendEscape(shown, c.unicode());
        else
            shown += c;
    }
    return shown;
}

// ---- Names from outside ------------------------------------------------------------------------

struct Range {
    char32_t first;
    char32_t last;
};

// Unicode's Default_Ignorable_Code_Point, reserved code points of its blocks included, so that a
// character assigned there later counts too. Format characters outside these ranges (Cf) are
// found by their category.
constexpr Range defaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// Whether a UTF-16 unit may start a character that a name cannot show as it is; most names
// hold none and are taken as they are.
bool needsCare(char16_t u)
{
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0xad || u >= 0x34f;
}

bool isNoncharacter(char32_t c)
{
    return (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe;
}

// What a screen shows as U+FFFD: controls, which would break the line or show as nothing and
// which no name has a use for; noncharacters; halves of a character.
bool isReplaced(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || isNoncharacter(c)
        || (c >= 0xd800 && c <= 0xdfff);
}

bool isPictograph(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Symbol_Other || category == QChar::Symbol_Modifier;
}

// Emoji that are not symbols by their category, besides the keycaps' digits, '#' and '*'.
bool takesEmojiForm(char32_t c)
{
    return (c >= 0x80 && (isPictograph(c) || QChar::category(c) == QChar::Symbol_Math)) || c == 0x2139 || c == 0x203c
        || c == 0x2049 || c == 0x3030 || c == 0x303d;
}

// A variation selector after an emoji picks its form, a joiner between two makes them one
// picture: there they are seen, not hidden. before is the last character kept, after the next
// one.
bool partOfEmoji(char32_t c, char32_t before, char32_t after)
{
    if (c == 0xfe0e || c == 0xfe0f) {
        const bool keycap = after == 0x20e3 && ((before >= u'0' && before <= u'9') || before == u'#' || before == u'*');
        return keycap || takesEmojiForm(before);
    }
    if (c == 0x200d)
        return (isPictograph(before) || before == 0xfe0f) && isPictograph(after);
    return false;
}

enum class NameChar { kept, dropped, replaced };

// The character at i, or the lone surrogate there; and its length in UTF-16 units.
std::pair<char32_t, qsizetype> characterAt(const QString& text, qsizetype i)
{
    const char16_t u = text.at(i).unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
        return {QChar::surrogateToUcs4(u, text.at(i + 1).unicode()), 2};
    return {u, 1};
}

// Calls take(kind, character, first unit, units) for each character of the name in turn.
template <class Take> void walkName(const QString& name, Take take)
{
    char32_t before = 0;
    for (qsizetype i = 0; i < name.size();) {
        const auto [c, length] = characterAt(name, i);
        const char32_t after = i + length < name.size() ? characterAt(name, i + length).first : 0;
        NameChar kind = NameChar::kept;
        if (isReplaced(c))
            kind = NameChar::replaced;
        else if (isInvisibleCharacter(c) && !partOfEmoji(c, before, after))
            kind = NameChar::dropped;
        if (kind == NameChar::kept)
            before = c;
        take(kind, c, i, length);
        i += length;
    }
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
// when it fills, when the process ends, on a terminal after every batch and elsewhere a moment
// after lines were left in it (PendingLines).
void writeWhole(QByteArrayView bytes)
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

// Lines left in the buffer go out within this time, also when no line follows them: a person
// who follows the app through a pipe (./run | tee log) sees each line a moment after it is
// written, while a scan's many lines still go out in few writes.
constexpr std::chrono::milliseconds writeWithin{200};

// Writes the buffer of standard output a moment after lines were left in it, from a thread of
// its own, with the console's lock held like any writer. The thread and its state live as long
// as the process, as lines may still be written while it ends; once exit() has begun, the thread
// leaves the buffer to the C library, which writes it out one last time without taking the
// stream's lock.
class PendingLines {
public:
    // Called with the console's lock held, after lines were left in the buffer. Costs a flag's
    // test while the thread is already asked to write; the flag changes only under that lock.
    static void left()
    {
        PendingLines& pending = instance();
        // Without a thread of its own (the process may have run out of them), every batch goes
        // out at once, as on a terminal.
        if (!pending.m_started) {
            std::fflush(stdout);
            return;
        }
        if (pending.m_waiting.load(std::memory_order_relaxed))
            return;
        {
            std::lock_guard lock(pending.m_mutex);
            pending.m_waiting.store(true, std::memory_order_relaxed);
            pending.m_since = std::chrono::steady_clock::now();
        }
        pending.m_wake.notify_one();
    }

private:
    static PendingLines& instance()
    {
        static PendingLines* const pending = new PendingLines;
        return *pending;
    }

    PendingLines()
    {
        // Signals are for the threads that expect them, never this one.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        try {
            std::thread([this] { work(); }).detach();
            m_started = true;
        } catch (const std::system_error&) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (m_started)
            std::atexit([] {
                QMutexLocker console(&consoleMutex());
                instance().m_ending = true;
            });
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_waiting.load(std::memory_order_relaxed); });
            const auto due = m_since + writeWithin;
            m_wake.wait_until(lock, due, [due] { return std::chrono::steady_clock::now() >= due; });
            // Never this lock while waiting for the console's: a writer holds that one and then
            // asks for this one.
            lock.unlock();
            {
                QMutexLocker console(&consoleMutex());
                if (m_ending)
                    return;
                std::fflush(stdout);
                m_waiting.store(false, std::memory_order_relaxed);
            }
            lock.lock();
        }
    }

    bool m_started = false;
    std::atomic<bool> m_ending = false; // set under the console's lock
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_waiting = false;
    std::chrono::steady_clock::time_point m_since;
};

} // namespace

// Where lines go; called with the console's lock held.
class ConsoleOutput {
public:
    static void writeLine(const QString& line);
    // Lines as printable() and UTF-8 make them, each ending in a line feed.
    static void writeBytes(QByteArrayView lines);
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

void ConsoleOutput::writeBytes(QByteArrayView lines)
{
    if (!g_capture && !g_sink) {
        writeWhole(lines);
        return;
    }
    while (!lines.isEmpty()) {
        const qsizetype end = lines.indexOf('\n');
        const QString line = QString::fromUtf8(lines.first(end));
        if (g_capture)
            g_capture->append(line);
        else
            g_sink(line);
        lines = lines.sliced(end + 1);
    }
}

void ConsoleOutput::endBatch()
{
    if (g_capture || g_sink)
        return;
    if (stdoutIsTerminal())
        std::fflush(stdout);
    else
        PendingLines::left();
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
        if (t_hold->m_bytes)
            t_hold->m_bytes->append(printable(line).toUtf8()).append('\n');
        else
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

ConsoleHold::ConsoleHold(QByteArray& into)
    : m_previous(t_hold)
    , m_bytes(&into)
{
    t_hold = this;
}

void writeHeldLines(QByteArrayView lines)
{
    if (lines.isEmpty())
        return;
    QMutexLocker lock(&consoleMutex());
    ConsoleOutput::writeBytes(lines);
    ConsoleOutput::endBatch();
}

ConsoleHold::~ConsoleHold()
{
    t_hold = m_previous;
}

bool isInvisibleCharacter(char32_t c)
{
    if (c < 0xad)
        return false;
    const auto after = std::upper_bound(std::begin(defaultIgnorable), std::end(defaultIgnorable), c,
                                        [](char32_t value, const Range& range) { return value < range.first; });
    if (after != std::begin(defaultIgnorable) && c <= std::prev(after)->last)
        return true;
    return QChar::category(c) == QChar::Other_Format;
}

QString shownName(const QString& name)
{
    if (std::none_of(name.cbegin(), name.cend(), [](QChar c) { return needsCare(c.unicode()); }))
        return name;
    QString shown;
    shown.reserve(name.size());
    walkName(name, [&](NameChar kind, char32_t, qsizetype first, qsizetype length) {
        if (kind == NameChar::kept)
            shown += QStringView(name).sliced(first, length);
        else if (kind == NameChar::replaced)
            shown += QChar::ReplacementCharacter;
    });
    return shown;
}

QString shortenedText(const QString& text, qsizetype longest, qsizetype kept)
{
    if (text.size() <= longest)
        return text;
    qsizetype length = qMin(kept, text.size());
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length) + QStringLiteral("…");
}

QString consoleName(const QString& name)
{
    if (std::none_of(name.cbegin(), name.cend(), [](QChar c) { return needsCare(c.unicode()); }))
        return name;
    QString shown;
    shown.reserve(name.size() + 8);
    // A tab keeps to its line, and reads as the name has it.
    walkName(name, [&](NameChar kind, char32_t c, qsizetype first, qsizetype length) {
        if (kind == NameChar::kept || c == u'\t')
            shown += QStringView(name).sliced(first, length);
        else
            appendEscape(shown, c);
    });
    return shown;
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
