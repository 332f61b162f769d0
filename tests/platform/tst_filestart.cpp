// Bounded reads of files the user did not write: the start of a file and its lines, on regular
// files, on kernel files that report no size, on huge sparse files and on what is no regular
// file at all (a FIFO with no writer must not hold the reader).
#include "TestMain.h"

#include "platform/FileStart.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

QList<QByteArray> linesOf(LineReader& reader)
{
    QList<QByteArray> lines;
    QByteArray line;
    while (reader.readLine(line))
        lines << line;
    return lines;
}

constexpr qint64 eightGiB = qint64(8) << 30;

} // namespace

class TestFileStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void linesKeepToTheirLimits_data();
    void linesKeepToTheirLimits();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void hugeSparseFileIsReadOnlyToTheLimit();
    void kernelFilesAreReadToTheirEnd();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QByteArray native(const QString& name) const { return QFile::encodeName(path(name)); }
    QTemporaryDir m_dir;
    QLocalServer m_socket;
};

void TestFileStart::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkdir("folder"));
    QCOMPARE(::mkfifo(native("pipe").constData(), 0600), 0);
    QVERIFY(QFile::link(path("pipe"), path("link-to-pipe")));
    QVERIFY(m_socket.listen(path("socket")));
}

void TestFileStart::linesKeepToTheirLimits_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<qsizetype>("maxLineLength");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("skipped");

    const QByteArray longLine(100, 'x');
    const QByteArray acrossChunks(150 * 1024, 'y');
    QTest::newRow("last line without a feed") << QByteArray("a\n\nbb\nccc") << qint64(1000) << qsizetype(100)
                                              << QList<QByteArray>{"a", "", "bb", "ccc"} << false << false;
    QTest::newRow("empty file") << QByteArray() << qint64(1000) << qsizetype(100) << QList<QByteArray>{} << false << false;
    QTest::newRow("long line read past") << "short\n" + longLine + "\nafter\n" << qint64(1000) << qsizetype(10)
                                         << QList<QByteArray>{"short", "after"} << false << true;
    QTest::newRow("long last line") << "a\n" + longLine << qint64(1000) << qsizetype(10) << QList<QByteArray>{"a"} << false << true;
    QTest::newRow("line as long as allowed") << longLine + "\n" << qint64(1000) << qsizetype(100) << QList<QByteArray>{longLine}
                                             << false << false;
    QTest::newRow("line across read chunks") << "a\n" + acrossChunks + "\nb" << qint64(1 << 20) << qsizetype(1 << 20)
                                             << QList<QByteArray>{"a", acrossChunks, "b"} << false << false;
    // The limit falls inside "three": the part before it is no whole line.
    QTest::newRow("cut inside a line") << QByteArray("one\ntwo\nthree\n") << qint64(10) << qsizetype(100)
                                       << QList<QByteArray>{"one", "two"} << true << false;
    QTest::newRow("cut at a line's end") << QByteArray("one\ntwo\nthree\n") << qint64(8) << qsizetype(100)
                                         << QList<QByteArray>{"one", "two"} << true << false;
    QTest::newRow("file as long as the limit") << QByteArray("one\ntwo\n") << qint64(8) << qsizetype(100)
                                               << QList<QByteArray>{"one", "two"} << false << false;
}

void TestFileStart::linesKeepToTheirLimits()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, maxBytes);
    QFETCH(qsizetype, maxLineLength);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(bool, cut);
    QFETCH(bool, skipped);

    writeTestFile(path("lines.txt"), content);
    LineReader reader(native("lines.txt"), maxBytes, maxLineLength);
    QVERIFY(reader.isOpen());
    QCOMPARE(linesOf(reader), lines);
    QCOMPARE(reader.isCut(), cut);
    QCOMPARE(reader.skippedLongLine(), skipped);

    // The start of the file keeps to the same limit.
    const std::optional<FileStart> start = readFileStart(native("lines.txt"), maxBytes);
    QVERIFY(start);
    QCOMPARE(start->bytes, content.left(maxBytes));
    QCOMPARE(start->cut, cut);
}

void TestFileStart::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "gone.txt";
    QTest::newRow("folder") << "folder";
    // Opened plainly, a FIFO without a writer blocks the reader for ever.
    QTest::newRow("FIFO") << "pipe";
    QTest::newRow("link to a FIFO") << "link-to-pipe";
    QTest::newRow("socket") << "socket";
    // Endless: read as a file, it would fill any buffer.
    QTest::newRow("device") << "/dev/zero";
    QTest::newRow("NUL inside the name") << QStringLiteral("lines.txt\0.png");
}

void TestFileStart::onlyRegularFilesAreRead()
{
    QFETCH(QString, name);
    const QByteArray file = name.startsWith(u'/') ? QFile::encodeName(name) : native(name);
    QVERIFY(!readFileStart(file, 4096));
    LineReader reader(file, 4096, 4096);
    QVERIFY(!reader.isOpen());
    QCOMPARE(linesOf(reader), QList<QByteArray>{});
    QVERIFY(!reader.isCut());
}

void TestFileStart::hugeSparseFileIsReadOnlyToTheLimit()
{
    // 8 GiB of zeros without a line feed, holding no disk space.
    QFile huge(path("huge.bin"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.write("begins\n") == 7);
    QVERIFY(huge.resize(eightGiB));
    huge.close();

    LineReader reader(native("huge.bin"), 1 << 20, 4096);
    QCOMPARE(linesOf(reader), QList<QByteArray>{"begins"});
    QVERIFY(reader.isCut());
    QVERIFY(reader.skippedLongLine());

    const std::optional<FileStart> start = readFileStart(native("huge.bin"), 1 << 20);
    QVERIFY(start);
    QCOMPARE(start->bytes.size(), 1 << 20);
    QVERIFY(start->bytes.startsWith("begins\n"));
    QVERIFY(start->cut);
    QFile::remove(path("huge.bin"));
}

void TestFileStart::kernelFilesAreReadToTheirEnd()
{
    // /proc reports a size of 0 whatever a file holds.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/self/status")).size(), 0);
    const std::optional<FileStart> start = readFileStart("/proc/self/status", 1 << 20);
    QVERIFY(start);
    QVERIFY(!start->cut);
    QVERIFY2(start->bytes.startsWith("Name:") && start->bytes.contains("\nPid:"), start->bytes.constData());

    LineReader reader("/proc/self/status", 1 << 20, 4096);
    const QList<QByteArray> lines = linesOf(reader);
    QVERIFY(!reader.isCut());
    QVERIFY(lines.size() > 2 && lines.first().startsWith("Name:"));
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QByteArray& line) { return line.startsWith("Pid:"); }));

    // With nothing to go by but the file itself, a limit still cuts it.
    const std::optional<FileStart> first = readFileStart("/proc/self/status", 16);
    QVERIFY(first);
    QCOMPARE(first->bytes.size(), 16);
    QVERIFY(first->cut);
}

VENDRAKE_TEST_MAIN_CORE(TestFileStart)
#include "tst_filestart.moc"
