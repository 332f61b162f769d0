// The threat-keyword client with the largest list it takes (4 MiB), served from loopback: how
// long the load takes, the longest time the main thread went without turning its event loop
// meanwhile, the process's peak memory, and then the time of one check of a short and of the
// longest address, against one plain search per keyword over the same list. Each list in a
// fresh process: "words" is a list of ordinary keywords, "long" one whose keywords share no
// prefix, the most automaton a list of that size can make.
#include "checks/model/URLScannerClient.h"
#include "platform/Console.h"

#include "ProcessFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray makeList(const QByteArray& kind)
{
    QRandomGenerator random(7);
    QByteArray list;
    const qint64 limit = URLScannerClient::maxListBytes - 256;
    while (list.size() < limit) {
        const int length = kind == "long" ? 200 : 5 + random.bounded(10);
        for (int i = 0; i < length; ++i)
            list += char('a' + random.bounded(26));
        list += '\n';
    }
    return list;
}

// Serves one answer on a loopback port from a thread of its own, so that serving it costs the
// main thread nothing.
quint16 serveOnce(const QByteArray& body, std::thread& server)
{
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listening, 1) != 0 || ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    server = std::thread([listening, answer] {
        const int connection = ::accept(listening, nullptr, nullptr);
        char request[4096];
        if (connection >= 0 && ::read(connection, request, sizeof request) > 0) {
            for (qsizetype done = 0; done < answer.size();) {
                const ssize_t n = ::write(connection, answer.constData() + done, size_t(answer.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
        }
        ::close(connection);
        ::close(listening);
    });
    return ntohs(address.sin_port);
}

template <typename Check>
double microsecondsPerCheck(Check check, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        check();
    return double(timer.nsecsElapsed()) / 1e3 / rounds;
}

int runOne(const QByteArray& kind)
{
    const QByteArray list = makeList(kind);
    const qint64 before = statusField("VmHWM:");
    std::thread server;
    const quint16 port = serveOnce(list, server);
    if (port == 0)
        return 1;

    QElapsedTimer load;
    load.start();
    URLScannerClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/threat-keywords.txt").arg(port)));
    // A tick every millisecond: the longest gap between two is the longest the main thread was busy.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestGapNs = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
        if (!client.isLoading())
            QCoreApplication::quit();
    });
    ticks.start(1);
    QCoreApplication::exec();
    const double loadMs = double(load.nsecsElapsed()) / 1e6;
    server.join();
    if (!client.errorMessage().isEmpty()) {
        std::printf("%s: load failed: %s\n", kind.constData(), qPrintable(client.errorMessage()));
        return 1;
    }

    const QStringList keywords = client.threatKeywords();
    const QString shortAddress = QStringLiteral("https://secure-login.example.com/account/verify?session=12345");
    QString longAddress = QStringLiteral("https://example.com/?q=");
    while (longAddress.size() < URLScannerClient::maxAddressLength)
        longAddress += QStringLiteral("abcdefghij");
    longAddress.truncate(URLScannerClient::maxAddressLength);
    const double shortCheck = microsecondsPerCheck([&] { client.scanURL(shortAddress); }, 2000);
    const double longCheck = microsecondsPerCheck([&] { client.scanURL(longAddress); }, 200);
    // One plain search per keyword, as a check was made before.
    const QString lowered = shortAddress.toLower();
    const double plainShort = microsecondsPerCheck([&] {
        qsizetype found = 0;
        for (const QString& keyword : keywords)
            found += lowered.contains(keyword);
        return found;
    }, 20);

    const qint64 peak = statusField("VmHWM:");
    // The load's two parts on the background pool, timed alone.
    QElapsedTimer part;
    part.start();
    const std::optional<QStringList> parsed = URLScannerClient::parseKeywords(list);
    const double parseMs = double(part.nsecsElapsed()) / 1e6;
    part.restart();
    const KeywordMatcher matcher(*parsed);
    const double compileMs = double(part.nsecsElapsed()) / 1e6;

    std::printf("%-6s %8lld keywords  load %7.1f ms (parse %7.1f ms, compile %7.1f ms)  longest main-thread stall %6.1f ms"
                "  peak +%6lld MiB\n",
                kind.constData(), qlonglong(keywords.size()), loadMs, parseMs, compileMs, double(longestGapNs) / 1e6,
                qlonglong((peak - before) / 1024));
    std::printf("       check, %lld characters: %9.2f us; %lld characters: %9.2f us; plain search per keyword, %lld characters: %9.2f us\n",
                qlonglong(shortAddress.size()), shortCheck, qlonglong(longAddress.size()), longCheck,
                qlonglong(shortAddress.size()), plainShort);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    setConsoleSink([](const QString&) {});
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--one"))
        return runOne(arguments.at(2).toLatin1());
    std::printf("threat-keyword list of %lld MiB, each in a fresh process\n",
                qlonglong(URLScannerClient::maxListBytes / (1024 * 1024)));
    std::fflush(stdout);
    for (const char* kind : {"words", "long"}) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(app.applicationFilePath(), {QStringLiteral("--one"), QString::fromLatin1(kind)});
        if (!one.waitForFinished(600000) || one.exitCode() != 0)
            return 1;
    }
    return 0;
}
