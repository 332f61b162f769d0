// Throughput of the file scan next to a floor measured in the same run: reading each file whole
// and computing its entropy. Two corpora of 20,000 files: a mixed one (a third of the files of
// types whose content the scan skips) and one whose every file has its content scanned. Timed
// on one thread are the three content layers alone (heuristics table, static analyser, rule
// engine) and the whole single-file scan (ScanEngine's scanFile, VirusTotal off), with MB/s
// from the bytes actually read; then the scan with its console lines written into a pipe
// instead of discarded; then full-system scans over the all-content files with one worker and
// with every processor this process may use, next to the floor on one thread and on as many,
// the files shared out as the scan shares them, and the scan's gain over the floor's
// (full_scan_scaling_vs_floor); then Debian's yara with the same rules (detection_rules.yar)
// on one thread and on as many, when yara is on PATH; last, the memory a full-system scan of
// 1,000, 10,000, 50,000 and 200,000 files holds per file (peak resident memory over the start,
// each in a fresh process), and the scan of a 64 GiB sparse file under the default content
// limit.
//
//   engine_bench                          writes both corpora to a temporary folder and times them
//   engine_bench --generate DIR [--all-content]   only writes a corpus into DIR
//   engine_bench --huge-file GIB [LIMIT_BYTES]    only scans a sparse file of GIB GiB
//   engine_bench --memory FILES DIR               only the memory of one full-system scan of
//                                                 FILES files linked from the corpus in DIR
//
// Pin it to the processors it may use (taskset); the processor count it uses is printed first.

#include "engine/AdvancedThreatAnalyzer.h"
#include "engine/Heuristicsdatabase.h"
#include "engine/ScanEngine.h"
#include "engine/ScannedFile.h"
#include "engine/ShannonEntropy.h"
#include "engine/VirusTotalKeys.h"
#include "engine/VirusTotalService.h"
#include "engine/YARAStyleRuleEngine.h"
#include "platform/Console.h"

#include "ProcessFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <malloc.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int corpusFiles = 20000;
constexpr int smallest = 512;
constexpr int largest = 32 * 1024;
constexpr int rounds = 3;

const QList<QByteArray> ordinaryWords {
    "report", "holiday", "invoice", "budget", "notes", "summary", "letter", "photo", "family", "garden",
    "recipe", "meeting", "project", "draft", "final", "scan", "receipt", "contract", "minutes", "plan",
    "travel", "school", "music", "video", "backup", "export", "data", "chart", "table", "slides",
    "resume", "thesis", "chapter", "figure", "sample", "test", "release", "update", "config", "readme"};
// Words that hit the name tables: families, ransom-note words and short patterns inside words.
const QList<QByteArray> tableWords {
    "archive", "display", "playlist", "continue", "october", "trojan", "wannacry", "keylogger", "setup",
    "decrypt", "payment", "backdoor", "remote_access", "mozilla", "surveillance", "brooklyn", "emotet",
    "invoke-mimikatz", "how_to_decrypt", "bitcoin_wallet"};
const QList<QByteArray> ordinaryExtensions {"txt", "pdf", "docx", "jpg", "png", "csv", "log", "json", "html",
                                            "md", "bin", "dat", "sh", "py", "mp3", "exe", "dll", "zip"};
// None of the safe types: the scan reads every one of these files.
const QList<QByteArray> contentExtensions {"csv", "log", "json", "html", "bin", "dat", "sh", "py", "exe", "dll", ""};
const QList<QByteArray> tableExtensions {"locked", "encrypted", "ps1", "bat", "scr", "vbs", "jar"};
const QList<QByteArray> signatures {"BITCOIN", "WALLET", "VirtualAlloc", "SetWindowsHookEx", "CreateProcessA",
                                    "GetAsyncKeyState", "URLClassLoader", "LoadLibrary", "RtlMoveMemory"};

template <typename T>
const T& pick(QRandomGenerator& random, const QList<T>& list)
{
    return list.at(random.bounded(list.size()));
}

QByteArray textContent(QRandomGenerator& random, int size)
{
    QByteArray text;
    text.reserve(size + 32);
    if (random.bounded(30) == 0)
        text += "MZ";
    while (text.size() < size) {
        if (random.bounded(400) == 0)
            text += pick(random, signatures);
        else
            text += pick(random, ordinaryWords);
        text += random.bounded(12) == 0 ? '\n' : ' ';
    }
    text.truncate(size);
    return text;
}

QByteArray randomContent(QRandomGenerator& random, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray fileName(QRandomGenerator& random, int index, bool allContent)
{
    const bool hits = random.bounded(10) == 0;
    QByteArray name = hits ? pick(random, tableWords) : pick(random, ordinaryWords);
    if (random.bounded(2) == 0)
        name += '_' + pick(random, ordinaryWords);
    name += '_' + QByteArray::number(index);
    const QByteArray extension = random.bounded(12) == 0 ? pick(random, tableExtensions)
        : pick(random, allContent ? contentExtensions : ordinaryExtensions);
    if (!extension.isEmpty())
        name += '.' + extension;
    return name;
}

bool generate(const QString& folder, bool allContent)
{
    QRandomGenerator random(20240611);
    QDir().mkpath(folder);
    for (int index = 0; index < corpusFiles; ++index) {
        const int size = int(random.bounded(smallest, largest + 1));
        const QByteArray content = index % 3 == 0 ? randomContent(random, size) : textContent(random, size);
        QFile file(QDir(folder).filePath(QString::fromLatin1(fileName(random, index, allContent))));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            std::fprintf(stderr, "engine_bench: cannot write %s\n", qPrintable(file.fileName()));
            return false;
        }
    }
    return true;
}

struct Timing {
    double seconds = 0;
    qint64 bytes = 0;
    // Processor time the whole process spent, where measured: over the wall time, how many
    // processors the pass kept busy. A pass held back by the machine's other load shows fewer
    // busy processors at the same processor time per file; one held back by its own locks
    // shows more time per file or idle workers.
    double processorSeconds = 0;
    // Times a thread of the process gave up its processor to wait (a lock, a wake-up), where
    // measured: what coordinating the workers costs shows here first.
    qint64 waits = 0;
};

// Reads each file whole with plain system calls into one reused buffer and counts its entropy.
Timing floorPass(const QStringList& paths)
{
    std::vector<char> buffer(largest * 2);
    Timing timing;
    double sink = 0;
    const auto start = Clock::now();
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        qsizetype length = 0;
        for (;;) {
            if (length == qsizetype(buffer.size()))
                buffer.resize(buffer.size() * 2);
            const ssize_t got = ::read(fd, buffer.data() + length, buffer.size() - size_t(length));
            if (got <= 0)
                break;
            length += got;
        }
        ::close(fd);
        sink += shannonEntropy(QByteArrayView(buffer.data(), length));
        timing.bytes += length;
    }
    timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (sink < 0)
        std::puts("");
    return timing;
}

struct LayerTiming : Timing {
    double open = 0, heuristics = 0, analyzer = 0, rules = 0;
};

// What a scan of a non-safe file does with its content: open it once, then the three layers.
LayerTiming layersPass(const QStringList& paths)
{
    const HeuristicsDatabase heuristics;
    const AdvancedThreatAnalyzer analyzer;
    const YARAStyleRuleEngine ruleEngine;
    LayerTiming timing;
    qsizetype findings = 0;
    const auto since = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    const auto start = Clock::now();
    for (const QString& path : paths) {
        auto step = Clock::now();
        const ScannedFile file = ScannedFile::open(path);
        timing.open += since(step);
        step = Clock::now();
        findings += heuristics.checkFile(file.fileName()).size();
        timing.heuristics += since(step);
        step = Clock::now();
        findings += analyzer.analyzeFile(file).threats.size();
        timing.analyzer += since(step);
        step = Clock::now();
        findings += ruleEngine.matchRules(file).size();
        timing.rules += since(step);
        timing.bytes += file.contentSize();
    }
    timing.seconds = since(start);
    if (findings < 0)
        std::puts("");
    return timing;
}

// The whole single-file scan of each file, as the downloads monitor and the scan screens call it.
Timing enginePass(ScanEngine& engine, const QStringList& paths)
{
    Timing timing;
    qint64 threats = 0;
    const auto start = Clock::now();
    for (const QString& path : paths) {
        const ScanResultData record = engine.scanFile(QUrl::fromLocalFile(path), VirusTotalUse::LookUpAndUpload);
        threats += record.threatCount;
    }
    timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (threats < 0)
        std::puts("");
    return timing;
}

// A home whose Downloads, Documents and Desktop folders hold `files` files between them: hard
// links to the corpus files under names of their own, so the folders cost no disk space.
bool populateHome(const QString& home, const QStringList& corpus, int files)
{
    const char* folders[] = {"Downloads", "Documents", "Desktop"};
    for (const char* folder : folders)
        if (!QDir(home + '/' + folder).removeRecursively() || !QDir().mkpath(home + '/' + folder))
            return false;
    for (int index = 0; index < files; ++index) {
        const QString& source = corpus.at(index % corpus.size());
        const QString target = QStringLiteral("%1/%2/%3_%4")
                                   .arg(home, QLatin1String(folders[index % 3]))
                                   .arg(index)
                                   .arg(QFileInfo(source).fileName());
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0
            && !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Bytes the C library's heaps hold in use right now, over every thread's heap.
qint64 heapInUse()
{
    const struct mallinfo2 heap = ::mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
}

// pass over the files on `threads` threads of its own, each taking the next few files as it
// comes free (as the folder scan shares its files): a thread the machine holds up leaves its
// files to the others instead of setting the time. The wall time.
template <typename Pass>
Timing onThreads(const QStringList& paths, int threads, Pass&& pass)
{
    constexpr qsizetype share = 16;
    std::atomic<qsizetype> next = 0;
    std::vector<std::thread> workers;
    std::vector<Timing> parts(static_cast<size_t>(threads));
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (qsizetype first = next.fetch_add(share); first < paths.size(); first = next.fetch_add(share))
                parts[size_t(t)].bytes += pass(paths.mid(first, share)).bytes;
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    Timing timing;
    timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const Timing& part : parts)
        timing.bytes += part.bytes;
    return timing;
}

// The bytes the scan reads of these files: the whole of every file that is not of a safe type.
qint64 contentBytes(const QStringList& paths)
{
    qint64 bytes = 0;
    for (const QString& path : paths) {
        if (!ScanEngine::safeExtensions().contains(pathExtension(fileNameOf(path)).toLower()))
            bytes += QFileInfo(path).size();
    }
    return bytes;
}

// Runs pass with standard output going into a pipe that another thread empties, as when the
// app's output is piped into a log: console lines then take their real path to the file
// descriptor instead of being discarded.
template <typename Pass>
Timing throughPipe(Pass&& pass)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    std::thread drain([reader = ends[0]] {
        char buffer[1 << 16];
        while (::read(reader, buffer, sizeof buffer) > 0) {
        }
    });
    setConsoleSink(nullptr);
    const Timing timing = pass();
    setConsoleSink([](const QString&) {});
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    drain.join();
    ::close(ends[0]);
    return timing;
}

// The best of each of two passes, run by turns, so that a busy moment of a shared machine
// weighs on both alike.
std::pair<double, qint64> processorUse()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), qint64(usage.ru_nvcsw)};
}

template <typename Pass>
Timing withProcessorTime(Pass&& pass)
{
    const auto [seconds, waits] = processorUse();
    Timing timing = pass();
    const auto [secondsAfter, waitsAfter] = processorUse();
    timing.processorSeconds = secondsAfter - seconds;
    timing.waits = waitsAfter - waits;
    return timing;
}

template <typename First, typename Second>
std::pair<Timing, Timing> alternately(First&& first, Second&& second)
{
    std::pair<Timing, Timing> best;
    for (int round = 0; round < rounds; ++round) {
        const Timing a = withProcessorTime(first);
        const Timing b = withProcessorTime(second);
        if (round == 0 || a.seconds < best.first.seconds)
            best.first = a;
        if (round == 0 || b.seconds < best.second.seconds)
            best.second = b;
    }
    return best;
}

void print(const char* label, const Timing& timing, qsizetype files)
{
    std::printf("%-48s %9.0f files/s %8.1f MB/s", label, double(files) / timing.seconds,
                double(timing.bytes) / 1e6 / timing.seconds);
    if (timing.processorSeconds > 0)
        std::printf("   %4.1f processors busy, %5.1f us of processor and %4.2f waits per file",
                    timing.processorSeconds / timing.seconds, timing.processorSeconds / double(files) * 1e6,
                    double(timing.waits) / double(files));
    std::printf("\n");
    std::fflush(stdout);
}

struct CorpusFigures {
    Timing floor;
    Timing engine;
};

// One thread: the floor, the three layers and the whole scanFile over the corpus.
CorpusFigures timeCorpus(const char* title, ScanEngine& engine, const QStringList& paths)
{
    const qint64 read = contentBytes(paths);
    floorPass(paths); // warms the page cache and the code
    layersPass(paths);
    enginePass(engine, paths);
    Timing floor;
    LayerTiming layers;
    Timing whole;
    for (int round = 0; round < rounds; ++round) {
        const Timing f = floorPass(paths);
        const LayerTiming l = layersPass(paths);
        const Timing e = enginePass(engine, paths);
        if (round == 0 || f.seconds < floor.seconds)
            floor = f;
        if (round == 0 || l.seconds < layers.seconds)
            layers = l;
        if (round == 0 || e.seconds < whole.seconds)
            whole = e;
    }
    whole.bytes = read;
    const auto files = paths.size();
    std::printf("\n%s corpus: %lld files, %.1f MB, of which the scan reads %.1f MB (best of %d, one thread)\n", title,
                qlonglong(files), double(floor.bytes) / 1e6, double(read) / 1e6, rounds);
    print("floor (read + entropy, every file):", floor, files);
    print("layers (open + heuristics + analyzer + rules):", layers, files);
    const auto perFile = [&](double seconds) { return seconds / double(files) * 1e6; };
    std::printf("  per file: open %.1f us, heuristics %.1f us, analyzer %.1f us, rules %.1f us\n",
                perFile(layers.open), perFile(layers.heuristics), perFile(layers.analyzer), perFile(layers.rules));
    print("engine (scanFile, VirusTotal off):", whole, files);
    std::printf("engine_vs_floor (%s, files/s): %.2f\n", title, floor.seconds / whole.seconds);
    return {floor, whole};
}

// One full-system scan over a home holding the corpus files.
Timing timeFullScan(ScanEngine& engine, qint64 bytes)
{
    const auto start = Clock::now();
    const ScanOutcome outcome = engine.fullSystemScan(VirusTotalUse::LookUpOnly);
    Timing t;
    t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    t.bytes = bytes;
    if (outcome.filesScanned < 0)
        std::puts("");
    return t;
}

// Debian's yara with the engine's rules in its language over the same files, best of three.
std::optional<double> timeYara(const QString& corpus, int threads)
{
    const QString yara = QStandardPaths::findExecutable(QStringLiteral("yara"));
    if (yara.isEmpty())
        return std::nullopt;
    const QStringList arguments{QStringLiteral("-w"), QStringLiteral("-p"), QString::number(threads),
                                QStringLiteral("-d"), QStringLiteral("filename=report.txt"),
                                QStringLiteral("-d"), QStringLiteral("extension=txt"),
                                QStringLiteral(VENDRAKE_BENCH_RULES), corpus};
    std::optional<double> best;
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        const auto start = Clock::now();
        process.start(yara, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            return std::nullopt;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!best || seconds < *best)
            best = seconds;
    }
    return best;
}

QStringList filesIn(const QString& corpus)
{
    QStringList paths;
    const QDir folder(corpus);
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

// A fresh process per size: one full-system scan of `files` files (all processors), the
// resident memory it holds per file at its peak, over what the process held before, and what
// the returned records hold on the heap.
int memoryRun(int files, const QString& corpusFolder)
{
    const QStringList corpus = filesIn(corpusFolder);
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    if (corpus.isEmpty() || !populateHome(home.path(), corpus, files))
        return 1;
    NoVirusTotalKey keys;
    VirusTotalService virusTotal(keys, QUrl(QStringLiteral("https://www.virustotal.com/api/v3")), 3000);
    ScanEngine engine(virusTotal);
    const qint64 before = statusField("VmRSS:");
    const qint64 heapBefore = heapInUse();
    resetPeakMemory();
    const auto start = Clock::now();
    const ScanOutcome outcome = engine.fullSystemScan(VirusTotalUse::LookUpOnly);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const qint64 peak = statusField("VmHWM:");
    std::printf("fullSystemScan %7d files: %7.0f files/s, peak RSS %6.1f MB, %6.1f MB over the start: "
                "%4.0f bytes per file, of which the returned records hold %4.0f; %lld infected\n",
                files, double(outcome.filesScanned) / seconds, double(peak) / 1024, double(peak - before) / 1024,
                double(peak - before) * 1024 / files, double(heapInUse() - heapBefore) / files,
                qlonglong(outcome.threatsFound));
    std::printf("memory_per_file_bytes (%d files): %.0f\n", files, double(peak - before) * 1024 / files);
    return 0;
}

// A fresh process: the single-file scan of one sparse file of `gib` GiB (zeros, no disk space)
// with the content limit given, its time and peak resident memory.
int hugeFileRun(qint64 gib, qint64 limit)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("disk.img"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(gib << 30))
        return 1;
    file.close();
    NoVirusTotalKey keys;
    VirusTotalService virusTotal(keys, QUrl(QStringLiteral("https://www.virustotal.com/api/v3")), 3000);
    ScanEngine engine(virusTotal, limit);
    resetPeakMemory();
    const auto start = Clock::now();
    engine.scanFile(QUrl::fromLocalFile(path), VirusTotalUse::Off);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("scanFile of a %lld GiB sparse file, limit %lld MiB: %7.2f s, peak RSS %7.1f MB\n", qlonglong(gib),
                qlonglong(limit >> 20), seconds, double(statusField("VmHWM:")) / 1024);
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: engine_bench [--generate DIR [--all-content]] | --scan-rounds N DIR | --huge-file GIB [LIMIT_BYTES]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    setConsoleSink([](const QString&) {});
    const OwnSettingsFolder settings;

    if (!arguments.isEmpty() && arguments.first() == "--generate" && arguments.size() >= 2 && arguments.size() <= 3) {
        const bool allContent = arguments.size() == 3 && arguments.at(2) == "--all-content";
        if (arguments.size() == 3 && !allContent)
            return usage();
        return generate(arguments.at(1), allContent) ? 0 : 1;
    }
    // Only scanFile over a generated corpus, round after round: a run to profile.
    if (arguments.size() == 3 && arguments.first() == "--scan-rounds") {
        NoVirusTotalKey keys;
        VirusTotalService virusTotal(keys, QUrl(QStringLiteral("https://www.virustotal.com/api/v3")), 3000);
        ScanEngine engine(virusTotal);
        const QStringList paths = filesIn(arguments.at(2));
        for (int round = arguments.at(1).toInt(); round > 0; --round)
            print("scanFile, one thread:", enginePass(engine, paths), paths.size());
        return 0;
    }
    if (arguments.size() == 3 && arguments.first() == "--memory")
        return memoryRun(arguments.at(1).toInt(), arguments.at(2));
    if ((arguments.size() == 2 || arguments.size() == 3) && arguments.first() == "--huge-file")
        return hugeFileRun(arguments.at(1).toLongLong(),
                           arguments.size() == 3 ? arguments.at(2).toLongLong() : AppConfig::defaultMaxScanBytes);
    if (!arguments.isEmpty())
        return usage();

    QTemporaryDir temporary;
    if (!temporary.isValid())
        return 1;
    const QString mixedFolder = temporary.filePath(QStringLiteral("mixed"));
    const QString contentFolder = temporary.filePath(QStringLiteral("all-content"));
    const int processors = QThread::idealThreadCount();
    std::printf("processors this process may use: %d; generating 2 x %d files in %s\n", processors, corpusFiles,
                qPrintable(temporary.path()));
    std::fflush(stdout);
    if (!generate(mixedFolder, false) || !generate(contentFolder, true))
        return 1;
    const QStringList mixed = filesIn(mixedFolder);
    const QStringList content = filesIn(contentFolder);

    NoVirusTotalKey keys;
    VirusTotalService virusTotal(keys, QUrl(QStringLiteral("https://www.virustotal.com/api/v3")), 3000);
    ScanEngine engine(virusTotal);

    timeCorpus("mixed", engine, mixed);
    const CorpusFigures all = timeCorpus("all-content", engine, content);

    // Console lines: the same one-thread scan, its lines into a pipe instead of discarded; the
    // two alternate round by round, so a busy moment of the machine hurts neither more.
    const auto engineRound = [&] {
        Timing t = enginePass(engine, content);
        t.bytes = all.engine.bytes;
        return t;
    };
    const auto [discarded, piped] = alternately(engineRound, [&] { return throughPipe(engineRound); });
    std::printf("\nconsole (all-content, one thread, best of %d)\n", rounds);
    print("scanFile, console discarded:", discarded, content.size());
    print("scanFile, console into a pipe:", piped, content.size());
    std::printf("pipe_vs_discarded (scanFile): %.2f\n", discarded.seconds / piped.seconds);

    // Full-system scans over the all-content files, one worker against every processor.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    if (!populateHome(home.path(), content, int(content.size()))) {
        std::fprintf(stderr, "engine_bench: cannot populate %s\n", qPrintable(home.path()));
        return 1;
    }
    const qint64 bytes = contentBytes(content);
    const auto fullScan = [&](int workers) {
        return [&engine, bytes, workers] {
            engine.setScanWorkers(workers);
            return timeFullScan(engine, bytes);
        };
    };
    // What the machine gives right now on every processor, apart from the folder scan: the
    // floor and the bare scanFile, each on one thread and on all.
    const auto [floorOne, floorAll] = alternately([&] { return floorPass(content); },
                                                  [&] { return onThreads(content, processors, floorPass); });
    const auto [scanOne, scanAll] = alternately(engineRound, [&] {
        Timing t = onThreads(content, processors, [&engine](const QStringList& slice) { return enginePass(engine, slice); });
        t.bytes = all.engine.bytes;
        return t;
    });
    const auto [one, every] = alternately(fullScan(1), fullScan(processors));
    // The floor again, right after, for the ratio of gains on the same cores at about the same time.
    const auto [floorOneNow, floorAllNow] = alternately([&] { return floorPass(content); },
                                                        [&] { return onThreads(content, processors, floorPass); });
    const auto [every2, everyPiped] = alternately(fullScan(processors), [&] { return throughPipe(fullScan(processors)); });
    std::printf("\none thread against %d, all-content files, best of %d\n", processors, rounds);
    print("floor, 1 thread:", floorOne, content.size());
    print((QByteArray("floor, ") + QByteArray::number(processors) + " threads:").constData(), floorAll, content.size());
    print("scanFile, 1 thread:", scanOne, content.size());
    print((QByteArray("scanFile, ") + QByteArray::number(processors) + " threads:").constData(), scanAll, content.size());
    std::printf("floor_all_vs_one: %.2f\nscanFile_all_vs_one: %.2f\n", floorOne.seconds / floorAll.seconds,
                scanOne.seconds / scanAll.seconds);
    std::printf("\nfullSystemScan of the all-content files (%lld files, best of %d)\n", qlonglong(content.size()), rounds);
    print("1 worker:", one, content.size());
    const QByteArray label = QByteArray::number(processors) + " workers:";
    print(label.constData(), every, content.size());
    print((QByteArray::number(processors) + " workers, console into a pipe:").constData(), everyPiped, content.size());
    std::printf("all_vs_one_worker: %.2f\n", one.seconds / every.seconds);
    print("floor, 1 thread, right after:", floorOneNow, content.size());
    print((QByteArray("floor, ") + QByteArray::number(processors) + " threads, right after:").constData(), floorAllNow,
          content.size());
    // What the scan gains from every processor, over what bare reading gains on them.
    const double floorGain = std::min(floorOne.seconds, floorOneNow.seconds) / std::min(floorAll.seconds, floorAllNow.seconds);
    std::printf("floor_gain: %.2f\nfull_scan_scaling_vs_floor: %.2f\n", floorGain, one.seconds / every.seconds / floorGain);
    std::printf("pipe_vs_discarded (%d workers): %.2f\n", processors, every2.seconds / everyPiped.seconds);

    const std::optional<double> yaraOne = timeYara(contentFolder, 1);
    const std::optional<double> yaraAll = timeYara(contentFolder, processors);
    if (yaraOne && yaraAll) {
        std::printf("\nyara (detection_rules.yar, same files, best of %d)\n", rounds);
        print("yara -p 1:", Timing{*yaraOne, bytes}, content.size());
        print((QByteArray("yara -p ") + QByteArray::number(processors) + ':').constData(), Timing{*yaraAll, bytes},
              content.size());
        std::printf("engine_%d_workers_vs_yara_p1: %.2f\n", processors, *yaraOne / every.seconds);
        std::printf("engine_%d_workers_vs_yara_p%d: %.2f\n", processors, processors, *yaraAll / every.seconds);
    } else {
        std::printf("\nyara: not on PATH or failed; no comparison\n");
    }

    // Memory: each size in a process of its own, so no size inherits another's heap.
    std::printf("\nmemory (mixed corpus, %d workers, a fresh process per size)\n", processors);
    std::fflush(stdout);
    for (const int files : {1000, 10000, 50000, 200000}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--memory"), QString::number(files), mixedFolder});
        child.waitForFinished(-1);
    }
    // A file far past the content limit costs the limit, whatever its size.
    std::printf("\nhuge file (a fresh process)\n");
    std::fflush(stdout);
    QProcess huge;
    huge.setProcessChannelMode(QProcess::ForwardedChannels);
    huge.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--huge-file"), QStringLiteral("64")});
    huge.waitForFinished(-1);
    std::printf("engine_vs_floor: %.2f\n", all.floor.seconds / all.engine.seconds);
    return 0;
}
