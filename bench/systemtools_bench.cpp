// The storage walk and the junk scan over a generated tree of 200,000 files, against
// `du -sbx` on the same tree in the same run: our time over du's, and whether the totals agree
// (du also counts the folders themselves, which are added to ours for the comparison). First,
// the walk of a chain of folders 15,000 levels deep: its time and how far it raised the peak
// memory of the process.
#include "FolderChain.h"
#include "platform/FileTree.h"
#include "platform/TimeSource.h"
#include "tools/system/model/JunkCleanerViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr int fileCount = 200'000;
constexpr int perFolder = 100;
constexpr int chainDepth = 15'000;

void generate(const QString& root)
{
    for (int i = 0; i < fileCount; ++i) {
        const QString folder = QStringLiteral("%1/d%2/e%3").arg(root).arg(i / (perFolder * 50)).arg(i / perFolder);
        if (i % perFolder == 0)
            QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/f%2").arg(folder).arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(i % 997, 'x'));
    }
}

long peakKilobytes()
{
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What du adds for the folders: their own sizes, the root included.
qint64 folderBytes(const QString& root)
{
    struct stat status;
    qint64 total = ::lstat(QFile::encodeName(root).constData(), &status) == 0 ? status.st_size : 0;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (::lstat(QFile::encodeName(it.next()).constData(), &status) == 0)
            total += status.st_size;
    }
    return total;
}

template <typename Work>
double best(Work work, int runs = 3)
{
    double fastest = 1e30;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e6);
    }
    return fastest;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    {
        // Measured first: the peak memory is a high-water mark that the big tree would raise.
        const QString chain = dir.filePath(QStringLiteral("chain"));
        QDir().mkpath(chain);
        if (makeFolderChain(chain, chainDepth, 1000)) {
            const long before = peakKilobytes();
            QElapsedTimer timer;
            timer.start();
            const qint64 total = FileTree::treeSize(chain);
            const double ms = timer.nsecsElapsed() / 1e6;
            std::printf("deep walk      %9.1f ms  %d levels, total %lld, peak memory +%ld KB\n", ms, chainDepth,
                        qint64(total), peakKilobytes() - before);
            FileTree::Folder::open(chain).removeEntry("d");
        }
    }
    JunkLocations at;
    at.home = dir.filePath(QStringLiteral("home"));
    at.caches = at.home + QStringLiteral("/.cache");
    const QString tree = at.caches + QStringLiteral("/tree");
    generate(tree);
    std::printf("tree: %d files in %s\n", fileCount, qPrintable(tree));

    qint64 duTotal = -1;
    const double duMs = best([&] {
        QProcess du;
        du.start(QStringLiteral("du"), {QStringLiteral("-sbx"), tree});
        du.waitForFinished(-1);
        duTotal = du.readAllStandardOutput().split('\t').value(0).toLongLong();
    });
    qint64 walkTotal = 0;
    const double walkMs = best([&] { walkTotal = FileTree::treeSize(tree); });
    qint64 scanTotal = 0;
    const double scanMs = best([&] {
        const QList<JunkItem> items = JunkCleanerViewModel::findJunkItems(at, QDateTime::currentDateTime());
        scanTotal = JunkCleanerViewModel::totalOf(items);
    });
    const qint64 folders = folderBytes(tree);

    std::printf("du -sbx        %9.1f ms  total %lld\n", duMs, qint64(duTotal));
    std::printf("storage walk   %9.1f ms  total %lld + folders %lld = %lld  ratio %.2f  %s\n", walkMs,
                qint64(walkTotal), qint64(folders), qint64(walkTotal + folders), walkMs / duMs,
                walkTotal + folders == duTotal ? "agrees" : "DIFFERS");
    std::printf("junk scan      %9.1f ms  total %lld + folders %lld = %lld  ratio %.2f  %s\n", scanMs,
                qint64(scanTotal), qint64(folders), qint64(scanTotal + folders), scanMs / duMs,
                scanTotal + folders == duTotal ? "agrees" : "DIFFERS");
    return 0;
}
