#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>

// Diagnostics are plain UTF-8 lines on standard output. Every component prints through
// console() so that tests can capture the lines and benchmarks can discard them.
//
// A line is always written whole, with one write() (or with other whole lines in one): lines of
// several threads interleave, and so do other writers into the same file, but never inside a
// line. On a terminal each line shows at once; into a file or a pipe lines are buffered, since
// a write per line costs a scan of many files a large share of its time, and written when the
// buffer fills, a fifth of a second after they were written at the latest (also when no other
// line follows) and when the process ends.
//
// Every line belongs to a logging category, all of them on by default: each library has one,
// named in the build (VENDRAKE_CONSOLE_CATEGORY, see cmake/Vendrake.cmake: "vendrake.scan" for
// the engine, "vendrake.protection" for the monitors, ...), so that QT_LOGGING_RULES quietens a
// subsystem: QT_LOGGING_RULES="vendrake.scan=false" leaves out the scans' lines. A line of a
// category that is off is dropped where it is printed.
void console(const QLoggingCategory& category, const QString& line);
// Writes the lines one after another, with no other thread's line between them.
void console(const QLoggingCategory& category, const QStringList& lines);

// The category of that name, made on first use and kept for the life of the process.
const QLoggingCategory& consoleCategory(const char* name);

#ifndef VENDRAKE_CONSOLE_CATEGORY
#define VENDRAKE_CONSOLE_CATEGORY "vendrake"
#endif

// The lines of the library that prints them. Internal to each file, as the category differs
// from library to library.
namespace {
[[maybe_unused]] const QLoggingCategory& libraryConsoleCategory()
{
    static const QLoggingCategory& category = consoleCategory(VENDRAKE_CONSOLE_CATEGORY);
    return category;
}
[[maybe_unused]] void console(const QString& line)
{
    console(libraryConsoleCategory(), line);
}
[[maybe_unused]] void console(const QStringList& lines)
{
    console(libraryConsoleCategory(), lines);
}
} // namespace

// Characters that show nothing of their own or only steer how the text around them is shown:
// Unicode's default-ignorable code points (soft hyphen, zero-width space and joiners, word
// joiner, byte order mark, variation selectors, tags, fillers, with the reserved code points of
// their blocks) and every format character, the bidirectional controls among them. A name that
// holds one can look like another name, or be drawn in another order than it is read.
bool isInvisibleCharacter(char32_t c);

// A name from outside (a file or folder name, an SSID, a device's name, a host, an address, an
// e-mail address) as a screen shows it: without the invisible characters above, so that it
// reads as it is and looks like no other name, and with U+FFFD in place of each control
// character, line and paragraph separator, noncharacter and lone surrogate, so that it stays on
// its line and shows where something was. The joiners and variation selectors inside an emoji
// stay: there they make the picture. The name itself stays what it was wherever it is used as
// a key (a path's bytes, a hardware address); only what people see goes through here.
QString shownName(const QString& name);

// A name from outside as it goes into a console line: every character that would end the line
// or drive a terminal, line breaks included, and every other that shownName leaves out or
// replaces but a tab, is written as an escape (\x0a, \u2028, \u202e, \U000e0041), so that a
// name never starts a line of its own nor turns the line around. Reports printed across lines
// keep their own line breaks; the names in them come through here.
QString consoleName(const QString& name);

// Text longer than longest characters as a line shows it: its first kept characters and an
// ellipsis, never half a character. Shorter text as it is.
QString shortenedText(const QString& text, qsizetype longest, qsizetype kept);

// While alive, the console lines of the thread that made it are held back instead of written,
// for the owner to write later in an order of its choosing (a scan spread over several threads
// writes each file's lines in the order of a scan on one thread). Holds nest on a thread; only
// the innermost one collects.
class ConsoleHold {
public:
    ConsoleHold();
    // Collects the lines as they will be written, one after another in `into`, each ending in a
    // line feed: whoever writes them in order (writeHeldLines) then has nothing left to convert,
    // and the thread that held them keeps and reuses the buffer.
    explicit ConsoleHold(QByteArray& into);
    ~ConsoleHold();
    ConsoleHold(const ConsoleHold&) = delete;
    ConsoleHold& operator=(const ConsoleHold&) = delete;

    // The lines held so far as text (a hold without a buffer); the hold is empty afterwards.
    QStringList take();

private:
    friend void console(const QLoggingCategory& category, const QString& line);
    ConsoleHold* m_previous = nullptr;
    QStringList m_lines;
    QByteArray* m_bytes = nullptr;
};

// Writes lines that a hold collected as bytes, one after another, with no other thread's line
// between them.
void writeHeldLines(QByteArrayView lines);

// While alive, console lines go to the capture instead of standard output.
// Captures nest: the innermost one receives the lines. Thread-safe.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& line) const;
    void clear();

private:
    friend class ConsoleOutput;
    void append(const QString& line);
    ConsoleCapture* m_previous = nullptr;
    QStringList m_lines;
};

// Replaces standard output as the destination of console lines (nullptr restores it).
// Benchmarks use it to discard output; the sink may be called from any thread.
void setConsoleSink(std::function<void(const QString&)> sink);

// Qt's own informational lines (the browser engine's page of graphics details at its start, for
// one) are left out, unless the user's logging settings say otherwise: QT_LOGGING_RULES,
// QT_LOGGING_CONF and a QtProject/qtlogging.ini of theirs each come before this. Warnings stay.
void quietToolkitInformation();
