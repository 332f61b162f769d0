// Peak memory of a full-system scan with a VirusTotal key stored next to the same scan without
// one: 100,000 small files in the Downloads, Documents and Desktop folders, VirusTotal played by a
// stand-in on loopback that knows every file and answers at once. Each scan runs in a fresh
// process; its figures are taken once every look-up it started has ended: the time, the verdicts
// received and the peak resident memory (VmHWM). The stand-in runs in a process of its own, so
// its memory is not counted, and prints how many connections it ever had open at once (the
// client keeps them alive and may open one more while it hands an answered one on).
//
//   virustotal_bench [FILES]                 both scans over FILES files (100,000 by default)
//   virustotal_bench --stand-in              only the stand-in: prints its port, serves until killed
//   virustotal_bench --scan HOME [API_BASE]  one full-system scan of HOME, with a key when API_BASE is given

#include "engine/ScanEngine.h"
#include "engine/VirusTotalKeys.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"

#include "ProcessFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int defaultFiles = 100'000;

// What the stand-in knows about every file: 70 engines, none of them alarmed.
const QByteArray report =
    R"({"data":{"type":"file","attributes":{"last_analysis_stats":{"malicious":0,"suspicious":0,"undetected":62,"harmless":8}}}})";

// A keep-alive HTTP/1.1 server answering every request with the report. A server that closes
// each connection would leave 100,000 sockets waiting out their close on the client's ports.
int standIn()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    int open = 0;
    int most = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            if (++open > most) {
                most = open;
                std::printf("most connections open at once: %d\n", most);
                std::fflush(stdout);
            }
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [&open, socket] {
                --open;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, pending = QByteArray()]() mutable {
                // GET requests have no body: each head ends its request.
                pending += socket->readAll();
                qsizetype end = 0;
                while ((end = pending.indexOf("\r\n\r\n")) >= 0) {
                    pending.remove(0, end + 4);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(report.size()) + "\r\n\r\n" + report);
                }
            });
        }
    });
    std::printf("%d\n", server.serverPort());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

class FixedKey : public VirusTotalKeys {
public:
    std::optional<QString> readKey() override { return QString(64, QLatin1Char('b')); }
    bool storeKey(const QString&) override { return false; }
    bool removeKey() override { return false; }
};

// One full-system scan of the home, in this fresh process; with a key, it waits for every
// look-up to end before it reads the peak.
int scanRun(const QString& home, const std::optional<QUrl>& apiBase)
{
    qputenv("HOME", QFile::encodeName(home));
    std::atomic<qint64> verdicts = 0;
    std::atomic<qint64> failed = 0;
    setConsoleSink([&](const QString& line) {
        if (line.startsWith(u"✅ [ScanEngine] VirusTotal results received"))
            ++verdicts;
        else if (line.startsWith(u"⚠️ [ScanEngine] VirusTotal scan failed"))
            ++failed;
    });
    FixedKey key;
    NoVirusTotalKey noKey;
    VirusTotalKeys& keys = apiBase ? static_cast<VirusTotalKeys&>(key) : noKey;
    VirusTotalService virusTotal(keys, apiBase.value_or(QUrl(QStringLiteral("https://www.virustotal.com/api/v3"))), 3000);
    ScanEngine engine(virusTotal);
    const auto start = Clock::now();
    const ScanOutcome outcome = engine.fullSystemScan(VirusTotalUse::LookUpOnly);
    const double scanned = std::chrono::duration<double>(Clock::now() - start).count();
    if (apiBase) {
        const auto deadline = Clock::now() + std::chrono::minutes(10);
        while (verdicts + failed < outcome.filesScanned && Clock::now() < deadline)
            QThread::msleep(10);
    }
    const double ended = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-14s %6lld files scanned in %6.1f s, look-ups ended after %6.1f s: %6lld verdicts, %lld failed; "
                "peak RSS %7.1f MB\n",
                apiBase ? "with a key:" : "without a key:", qlonglong(outcome.filesScanned), scanned, ended,
                qlonglong(verdicts.load()), qlonglong(failed.load()), double(statusField("VmHWM:")) / 1024);
    return 0;
}

bool populateHome(const QString& home, int files)
{
    const char* folders[] = {"Downloads", "Documents", "Desktop"};
    for (const char* folder : folders)
        if (!QDir().mkpath(home + '/' + folder))
            return false;
    for (int index = 0; index < files; ++index) {
        QFile file(QStringLiteral("%1/%2/document-%3.dat").arg(home, QLatin1String(folders[index % 3])).arg(index));
        // A few hundred bytes each, every file different, so every look-up asks about its own hash.
        const QByteArray content = "document " + QByteArray::number(index) + '\n' + QByteArray(200 + index % 300, 'x');
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
    }
    return true;
}

// Runs one scan in a fresh process; its line, and its peak in MB.
std::optional<double> scanInFreshProcess(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--scan")} + arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    const QByteArray line = child.readAllStandardOutput();
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    const QRegularExpressionMatch peak =
        QRegularExpression(QStringLiteral("peak RSS +([0-9.]+) MB")).match(QString::fromUtf8(line));
    if (!peak.hasMatch())
        return std::nullopt;
    return peak.captured(1).toDouble();
}

int usage()
{
    std::fprintf(stderr, "usage: virustotal_bench [FILES] | --stand-in | --scan HOME [API_BASE]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const OwnSettingsFolder settings;

    if (arguments == QStringList{QStringLiteral("--stand-in")})
        return standIn();
    if ((arguments.size() == 2 || arguments.size() == 3) && arguments.first() == "--scan")
        return scanRun(arguments.at(1), arguments.size() == 3 ? std::optional<QUrl>(QUrl(arguments.at(2))) : std::nullopt);
    if (arguments.size() > 1)
        return usage();
    const int files = arguments.isEmpty() ? defaultFiles : arguments.first().toInt();
    if (files < 1)
        return usage();

    QTemporaryDir home;
    std::printf("writing %d files into %s\n", files, qPrintable(home.path()));
    std::fflush(stdout);
    if (!home.isValid() || !populateHome(home.path(), files))
        return 1;

    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--stand-in")});
    if (!server.waitForReadyRead(10'000))
        return 1;
    const int port = server.readLine().trimmed().toInt();
    const QString apiBase = QStringLiteral("http://127.0.0.1:%1/api/v3").arg(port);
    std::printf("full-system scan of %d files, a fresh process each, VirusTotal stand-in on port %d\n", files, port);
    std::fflush(stdout);

    const std::optional<double> without = scanInFreshProcess({home.path()});
    const std::optional<double> with = scanInFreshProcess({home.path(), apiBase});
    server.kill();
    server.waitForFinished();
    const QList<QByteArray> served = server.readAllStandardOutput().trimmed().split('\n');
    std::printf("stand-in: %s\n", served.last().constData());
    if (!without || !with)
        return 1;
    std::printf("key_minus_no_key_peak_MB: %.1f\n", *with - *without);
    return 0;
}
