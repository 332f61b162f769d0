#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Diagnostics are plain UTF-8 lines on standard output. Every component prints through
// console() so that tests can capture the lines and benchmarks can discard them.
void console(const QString& line);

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
    friend void console(const QString& line);
    void append(const QString& line);
    ConsoleCapture* m_previous = nullptr;
    QStringList m_lines;
};

// Replaces standard output as the destination of console lines (nullptr restores it).
// Benchmarks use it to discard output; the sink may be called from any thread.
void setConsoleSink(std::function<void(const QString&)> sink);
