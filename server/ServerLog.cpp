#include "ServerLog.h"

#include "platform/Console.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <utility>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long a line may wait to be written; the log is also how a person follows the server.
constexpr std::chrono::milliseconds writeWithin{250};
// Collected beyond this, the log's thread writes without waiting for the time to pass.
constexpr std::size_t writeBeyond = 64 * 1024;
// Collected beyond this (the log's reader has stopped reading), the thread that logs writes it
// itself: memory stays bounded, and such a reader holds the server up as it always did.
constexpr std::size_t collectedAtMost = 1024 * 1024;

// The character that the valid UTF-8 sequence at the start of bytes encodes, and the sequence's
// length; a length of 0 for anything else.
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view bytes)
{
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        c = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        c = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return {0, 0};
    }
    if (bytes.size() < length)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return {0, 0};
        c = (c << 6) | (byte(i) & 0x3f);
    }
    // Overlong forms, surrogates and what lies past U+10FFFF are no characters.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
        return {0, 0};
    return {c, length};
}

// Users take links from this log, so nothing a client sends may start a line of its own or
// dress itself up as one: control characters (also the C1 set and the Unicode line and
// paragraph separators) are written as \xNN or \uNNNN, and the backslash as \\. So are the
// characters that show nothing or turn the text around them (a right-to-left override, a
// zero-width space), so that the line reads as it was written.
void appendEscaped(std::string& out, std::string_view line)
{
    const auto hex = [&out](unsigned value, int digits) {
        static constexpr char digitsOf[] = "0123456789abcdef";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out += digitsOf[(value >> shift) & 0xf];
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            hex(c, 2);
        } else if (c < 0x80) {
            out += char(c);
        } else if (const auto [character, length] = decodeUtf8(line.substr(i)); length == 0) {
            out += char(c);
        } else {
            if ((character >= 0x80 && character <= 0x9f) || character == 0x2028 || character == 0x2029
                || isInvisibleCharacter(character)) {
                out += character > 0xffff ? "\\U" : "\\u";
                hex(unsigned(character), character > 0xffff ? 8 : 4);
            } else {
                out.append(line.substr(i, length));
            }
            i += length - 1;
        }
    }
}

// "yyyy-MM-ddTHH:mm:ss.zzzZ " in UTC; the calendar part is worked out once a second per thread.
void appendStamp(std::string& out)
{
    thread_local std::time_t cachedSecond = -1;
    thread_local char calendar[64] = {};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != cachedSecond) {
        std::tm parts{};
        ::gmtime_r(&now.tv_sec, &parts);
        std::snprintf(calendar, sizeof calendar, "%04d-%02d-%02dT%02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        cachedSecond = now.tv_sec;
    }
    const int millis = int(now.tv_nsec / 1000000);
    out.append(calendar);
    out += '.';
    out += char('0' + millis / 100);
    out += char('0' + millis / 10 % 10);
    out += char('0' + millis % 10);
    out += "Z ";
}

void writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(std::size_t(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{STDERR_FILENO, POLLOUT, 0};
            ::poll(&ready, 1, 100);
        } else if (n == 0 || errno != EINTR) {
            return; // nowhere to write to: the lines are dropped, as a closed stderr drops them
        }
    }
}

class LogWriter {
public:
    static LogWriter& instance()
    {
        static LogWriter writer;
        return writer;
    }

    void append(std::string_view line, LogDelivery delivery)
    {
        bool writeNow = delivery == LogDelivery::Now;
        {
            std::lock_guard lock(m_mutex);
            const std::size_t before = m_collected.size();
            appendStamp(m_collected);
            appendEscaped(m_collected, line);
            m_collected += '\n';
            writeNow = writeNow || m_collected.size() >= collectedAtMost;
            // The log's thread is woken twice at most for what it writes in one go.
            if (before == 0 && !writeNow)
                m_firstCollected = Clock::now();
            if (!writeNow && (before == 0 || (before < writeBeyond && m_collected.size() >= writeBeyond)))
                m_ready.notify_one();
        }
        if (writeNow)
            flush();
    }

    void flush()
    {
        // The batch is taken under the write lock, so batches go out in the order they were taken.
        std::lock_guard writing(m_writeMutex);
        {
            std::lock_guard lock(m_mutex);
            m_writing.swap(m_collected);
        }
        writeAll(m_writing);
        m_writing.clear();
    }

    ~LogWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_one();
        m_thread.join();
        flush();
    }

private:
    LogWriter()
    {
        // Signals are for the threads that expect them: this one may start before the server
        // sets its signal mask, and takes none, so that a stop signal ends the server cleanly.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        m_thread = std::thread([this] { work(); });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return m_stopping || !m_collected.empty(); });
            if (m_stopping)
                return;
            m_ready.wait_until(lock, m_firstCollected + writeWithin,
                               [this] { return m_stopping || m_collected.empty() || m_collected.size() >= writeBeyond; });
            lock.unlock();
            flush();
            lock.lock();
        }
    }

    std::mutex m_mutex; // guards the three below
    std::string m_collected;
    Clock::time_point m_firstCollected;
    bool m_stopping = false;
    std::condition_variable m_ready;
    std::mutex m_writeMutex; // guards m_writing, and the order of writes
    std::string m_writing;
    std::thread m_thread;
};

} // namespace

void serverLog(const std::string& line, LogDelivery delivery)
{
    LogWriter::instance().append(line, delivery);
}

void flushServerLog()
{
    LogWriter::instance().flush();
}
