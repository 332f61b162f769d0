// Writes console lines from several threads while the main thread writes Qt warnings, for a test
// that reads both from one pipe. Lines of many lengths, so that some cross any buffer's edge.
//
// With --idle: writes two lines and a warning, then waits for its standard input to close
// without writing anything more, then writes a third line and ends; for a test that reads the
// first ones while the writer idles.
#include "platform/Console.h"

#include <QtGlobal>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

int writeThenIdle()
{
    console(QStringLiteral("idle 1"));
    qWarning("idle warning");
    console(QStringList{QStringLiteral("idle 2")});
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    console(QStringLiteral("idle 3"));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--idle") == 0)
        return writeThenIdle();
    constexpr int writers = 3;
    constexpr int linesPerWriter = 2000;
    constexpr int warnings = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < linesPerWriter; ++i) {
                const QString line = QStringLiteral("out %1 %2 ").arg(t).arg(i) + QString((i * 37) % 300, QLatin1Char('x'));
                if (i % 2)
                    console(line + QStringLiteral(" end"));
                else
                    console(QStringList{line + QStringLiteral(" end")});
            }
        });
    }
    for (int i = 0; i < warnings; ++i)
        qWarning("err %d %s end", i, std::string(size_t((i * 53) % 200), 'y').c_str());
    for (std::thread& thread : threads)
        thread.join();
    // The last lines are still in the buffer: a clean exit writes them.
    return 0;
}
