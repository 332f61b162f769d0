// The real-time monitors' background work, timed on generated folders:
//  - one ransomware-shield poll over four folders holding 10,000 entries in total, among them
//    50 candidate ransom notes without a known phrase (each is read and searched), five of them
//    4 GiB sparse files: a poll reads at most 1 MiB of any note, so they cost no more than the
//    others. Polls run every 5 s; the goal is 50 ms or less.
//  - one downloads-monitor pass over 1,000 files (VirusTotal off), through the scan engine.
// Each is run several times after a first untimed run; the median and the slowest are printed,
// with the bytes the process read through read() during the timed runs and the peak resident
// memory of the process after each part.

#include "engine/LogManager.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/Scanresultsdatabase.h"
#include "engine/VirusTotalKeys.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "protection/model/DownloadMonitorViewModel.h"
#include "protection/model/RansomwareShield.h"

#include "ProcessFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int shieldEntries = 10000;
constexpr int candidateNotes = 50;
constexpr int sparseNotes = 5;
constexpr int downloadFiles = 1000;
constexpr int rounds = 9;

bool write(const QString& path, const QByteArray& content, qint64 size = -1)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && (size < 0 || file.resize(size));
}

QByteArray text(int index, int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes += "Dear reader, this is line " + QByteArray::number(index) + " of an ordinary letter.\n";
    bytes.truncate(size);
    return bytes;
}

template <class Run> void timeRuns(const char* what, Run run)
{
    run(); // untimed: first listing, caches warm
    std::vector<double> ms;
    const qint64 readBefore = procField("/proc/self/io", "rchar:");
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        run();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const qint64 read = procField("/proc/self/io", "rchar:") - readBefore;
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %8.2f ms   slowest %8.2f ms   read %6.2f MiB/run   peak RSS %6lld MiB\n", what,
                ms[ms.size() / 2], ms.back(), double(read) / rounds / (1 << 20),
                procField("/proc/self/status", "VmHWM:") / 1024);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    setConsoleSink([](const QString&) {});
    QTemporaryDir root;
    if (!root.isValid())
        return 1;

    RansomwareShield::PollState state;
    for (const char* name : {"Documents", "Desktop", "Downloads", "Pictures"}) {
        state.folders << root.filePath(QLatin1String(name));
        QDir().mkpath(state.folders.constLast());
    }
    for (int i = 0; i < shieldEntries; ++i) {
        const QString folder = state.folders.at(i % 4);
        bool ok = true;
        if (i < candidateNotes) {
            // Sparse: a note of 4 GiB whose first MiB is all that may be read.
            const qint64 size = i < sparseNotes ? qint64(4) << 30 : -1;
            ok = write(QStringLiteral("%1/README_%2.txt").arg(folder).arg(i), text(i, 4096), size);
        } else {
            ok = write(QStringLiteral("%1/photo_%2.jpg").arg(folder).arg(i), "x");
        }
        if (!ok) {
            std::fprintf(stderr, "cannot write the shield's folders\n");
            return 1;
        }
    }
    std::printf("shield: %d entries in 4 folders, %d candidate notes (%d of them 4 GiB sparse)\n", shieldEntries,
                candidateNotes, sparseNotes);
    timeRuns("ransomware shield poll", [&] {
        if (!RansomwareShield::poll(state).isEmpty())
            std::fprintf(stderr, "unexpected findings\n");
    });

    const QString downloads = root.filePath(QStringLiteral("dl"));
    QDir().mkpath(downloads);
    const char* extensions[] = {"txt", "pdf", "exe", "bin", "js"};
    for (int i = 0; i < downloadFiles; ++i)
        write(QStringLiteral("%1/file_%2.%3").arg(downloads).arg(i).arg(QLatin1String(extensions[i % 5])),
              text(i, 2048 + (i * 37) % 30000));
    NoVirusTotalKey keys;
    VirusTotalService virusTotal(keys, QUrl(QStringLiteral("https://127.0.0.1:9/api/v3")), 1000);
    ScanEngine engine(virusTotal);
    ScanResultsDatabase results;
    LogManager log;
    RemediationTriggerManager remediation;
    const DownloadMonitorViewModel::Services services{engine, virusTotal, results, log, remediation};
    DownloadMonitorViewModel::LookUps lookUps;
    std::printf("downloads: %d files of 2 to 32 KiB\n", downloadFiles);
    timeRuns("downloads monitor pass", [&] {
        if (!DownloadMonitorViewModel::performDownloadsScan(services, downloads, lookUps))
            std::fprintf(stderr, "pass failed\n");
    });
    return 0;
}
