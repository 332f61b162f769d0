// Throughput of the file scan on one thread, next to a floor measured in the same run: reading
// each file whole and computing its entropy. Timed are the three content layers alone
// (heuristics table, static analyser, rule engine), the whole single-file scan (ScanEngine's
// scanFile with VirusTotal off), and full-system scans of home folders holding 1,000, 10,000
// and 50,000 files with their peak memory. Console lines are discarded.
//
//   engine_bench                 writes a corpus of 20,000 files to a temporary folder and times it
//   engine_bench --corpus DIR    times the files at the top level of DIR
//   engine_bench --generate DIR  only writes the corpus into DIR (to time other scanners on it)
//
// The last lines are "layers_vs_floor: R" and "engine_vs_floor: R": files per second of the
// layers, then of the whole scanFile, over the floor's.

#include "engine/AdvancedThreatAnalyzer.h"
#include "engine/Heuristicsdatabase.h"
#include "engine/ScanEngine.h"
#include "engine/ScannedFile.h"
#include "engine/ShannonEntropy.h"
#include "engine/VirusTotalKeys.h"
#include "engine/VirusTotalService.h"
#include "engine/YARAStyleRuleEngine.h"
#include "platform/Console.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <vector>

#include <fcntl.h>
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

QByteArray fileName(QRandomGenerator& random, int index)
{
    const bool hits = random.bounded(10) == 0;
    QByteArray name = hits ? pick(random, tableWords) : pick(random, ordinaryWords);
    if (random.bounded(2) == 0)
        name += '_' + pick(random, ordinaryWords);
    name += '_' + QByteArray::number(index);
    name += '.' + (random.bounded(12) == 0 ? pick(random, tableExtensions) : pick(random, ordinaryExtensions));
    return name;
}

bool generate(const QString& folder)
{
    QRandomGenerator random(20240611);
    QDir().mkpath(folder);
    for (int index = 0; index < corpusFiles; ++index) {
        const int size = int(random.bounded(smallest, largest + 1));
        const QByteArray content = index % 3 == 0 ? randomContent(random, size) : textContent(random, size);
        QFile file(QDir(folder).filePath(QString::fromLatin1(fileName(random, index))));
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

// No VirusTotal key: the engine's look-ups stay off and nothing waits on the keyring.
class NoKey : public VirusTotalKeys {
public:
    std::optional<QString> readKey() override { return std::nullopt; }
    bool storeKey(const QString&) override { return false; }
    bool removeKey() override { return true; }
};

// The whole single-file scan of each file, as the downloads monitor and the scan screens call it.
Timing enginePass(ScanEngine& engine, const QStringList& paths)
{
    Timing timing;
    qint64 threats = 0;
    const auto start = Clock::now();
    for (const QString& path : paths) {
        const ScanResultData record = engine.scanFile(QUrl::fromLocalFile(path), true);
        threats += record.threatCount;
    }
    timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (threats < 0)
        std::puts("");
    return timing;
}

// Peak and current resident memory of this process in kB, from /proc/self/status.
qint64 statusField(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Starts a new peak for VmHWM.
void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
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

// What the records a scan returns occupy on the heap, roughly: each text's buffer with its
// header and the allocator's overhead, and each list's array.
qint64 recordBytes(const QList<ScanResultData>& records)
{
    const auto text = [](const QString& s) -> qint64 { return s.isEmpty() ? 0 : 2 * s.size() + 48; };
    qint64 bytes = records.size() * qint64(sizeof(ScanResultData)) + 48;
    for (const ScanResultData& record : records) {
        bytes += text(record.id) + text(record.fileName) + text(record.filePath) + text(record.resultMessage);
        if (!record.threats.isEmpty())
            bytes += record.threats.size() * qint64(sizeof(ThreatDetected)) + 48;
        for (const ThreatDetected& threat : record.threats)
            bytes += text(threat.id) + text(threat.description);
    }
    return bytes;
}

void fullSystemScans(ScanEngine& engine, const QStringList& corpus)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const int files : {1000, 10000, 50000}) {
        if (!populateHome(home.path(), corpus, files)) {
            std::fprintf(stderr, "engine_bench: cannot populate %s\n", qPrintable(home.path()));
            return;
        }
        const qint64 before = statusField("VmRSS:");
        resetPeakMemory();
        const auto start = Clock::now();
        ScanOutcome outcome = engine.fullSystemScan(true);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const qint64 peak = statusField("VmHWM:");
        std::printf("fullSystemScan %6d files: %7.0f files/s, peak RSS %6.1f MB, %5.1f MB over the start: "
                    "%4.0f bytes per file, of which the returned records hold about %4.0f; %lld infected\n",
                    files, double(outcome.filesScanned) / seconds, double(peak) / 1024, double(peak - before) / 1024,
                    double(peak - before) * 1024 / files, double(recordBytes(outcome.results)) / files,
                    qlonglong(outcome.threatsFound));
        std::fflush(stdout);
    }
}

void print(const char* label, const Timing& timing, qsizetype files)
{
    std::printf("%-44s %9.0f files/s %8.1f MB/s\n", label, double(files) / timing.seconds,
                double(timing.bytes) / 1e6 / timing.seconds);
}

int usage()
{
    std::fprintf(stderr, "usage: engine_bench [--corpus DIR | --generate DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    setConsoleSink([](const QString&) {});
    // Settings are read from a folder of the benchmark's own, never the user's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));

    QTemporaryDir temporary;
    QString corpus;
    if (arguments.isEmpty()) {
        if (!temporary.isValid())
            return 1;
        corpus = temporary.path();
        std::printf("generating %d files in %s\n", corpusFiles, qPrintable(corpus));
        std::fflush(stdout);
        if (!generate(corpus))
            return 1;
    } else if (arguments.size() == 2 && arguments.first() == "--generate") {
        return generate(arguments.last()) ? 0 : 1;
    } else if (arguments.size() == 2 && arguments.first() == "--corpus") {
        corpus = arguments.last();
    } else {
        return usage();
    }

    QStringList paths;
    const QDir folder(corpus);
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    if (paths.isEmpty()) {
        std::fprintf(stderr, "engine_bench: no files in %s\n", qPrintable(corpus));
        return 1;
    }

    NoKey keys;
    VirusTotalService virusTotal(keys, QUrl(QStringLiteral("https://www.virustotal.com/api/v3")), 3000);
    ScanEngine engine(virusTotal);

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
    whole.bytes = floor.bytes;

    const auto files = paths.size();
    std::printf("corpus: %lld files, %.1f MB (best of %d rounds, one thread)\n", qlonglong(files),
                double(floor.bytes) / 1e6, rounds);
    print("floor (read + entropy):", floor, files);
    print("layers (open + heuristics + analyzer + rules):", layers, files);
    const auto perFile = [&](double seconds) { return seconds / double(files) * 1e6; };
    std::printf("  per file: open %.1f us, heuristics %.1f us, analyzer %.1f us, rules %.1f us\n",
                perFile(layers.open), perFile(layers.heuristics), perFile(layers.analyzer), perFile(layers.rules));
    print("engine (scanFile, VirusTotal off):", whole, files);
    std::fflush(stdout);
    fullSystemScans(engine, paths);
    std::printf("layers_vs_floor: %.2f\n", floor.seconds / layers.seconds);
    std::printf("engine_vs_floor: %.2f\n", floor.seconds / whole.seconds);
    return 0;
}
