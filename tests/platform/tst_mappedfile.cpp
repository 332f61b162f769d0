#include "TestMain.h"

#include "platform/MappedFile.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include <sys/stat.h>

class TestMappedFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void kindsOfPath_data();
    void kindsOfPath();
    void truncatedFileEndsTheReadNotTheProcess();
    void smallFileKeepsTheBytesItWasOpenedWith();
    void filesReadOneAfterAnotherKeepTheirOwnBytes();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    QLocalServer m_socket;
};

void TestMappedFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile text(path("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("hello, world");
    text.close();
    QFile empty(path("empty.txt"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(QDir(m_dir.path()).mkdir("folder"));
    QCOMPARE(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    QVERIFY(m_socket.listen(path("socket")));
    QVERIFY(QFile::link(path("notes.txt"), path("link-to-notes")));
    QVERIFY(QFile::link(path("gone.txt"), path("broken-link")));
}

void TestMappedFile::kindsOfPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString missing = QStringLiteral("No such file or directory");
    const QString notRegular = QStringLiteral("Not a regular file");
    QTest::newRow("regular file") << "notes.txt" << true << QByteArray("hello, world") << QString();
    QTest::newRow("empty file") << "empty.txt" << true << QByteArray() << QString();
    QTest::newRow("link to a file") << "link-to-notes" << true << QByteArray("hello, world") << QString();
    QTest::newRow("missing") << "gone.txt" << false << QByteArray() << missing;
    QTest::newRow("broken link") << "broken-link" << false << QByteArray() << missing;
    QTest::newRow("folder") << "folder" << false << QByteArray() << notRegular;
    // A FIFO without a writer would block a plain open for ever.
    QTest::newRow("FIFO") << "pipe" << false << QByteArray() << notRegular;
    QTest::newRow("socket") << "socket" << false << QByteArray() << notRegular;
    QTest::newRow("device") << "/dev/null" << false << QByteArray() << notRegular;
    // Cut at the NUL, the name would read an existing file.
    QTest::newRow("NUL inside the name") << QStringLiteral("notes.txt\0.exe") << false << QByteArray() << missing;
}

void TestMappedFile::kindsOfPath()
{
    QFETCH(QString, name);
    QFETCH(bool, readable);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString full = name.startsWith(u'/') ? name : path(name);
    // A folder scan opens what its listing called a regular file directly, and only looks up
    // what it called something else; by then the entry may be anything, and must come out as
    // it does when nothing is known of it.
    for (const MappedFile::Expect expect :
         {MappedFile::Expect::anything, MappedFile::Expect::regularFile, MappedFile::Expect::notRegular}) {
        const MappedFile file(QFile::encodeName(full), MappedFile::noLimit, expect);
        QCOMPARE(file.isReadable(), readable);
        QCOMPARE(file.errorString(), error);
        QByteArray seen;
        QVERIFY(file.guardedRead([&] { seen = file.bytes().toByteArray(); }));
        QCOMPARE(seen, bytes);
        if (readable)
            QCOMPARE(file.fileSize(), qint64(bytes.size()));
    }
}

void TestMappedFile::truncatedFileEndsTheReadNotTheProcess()
{
    // Twice: a read abandoned by one fault must leave the guard ready for the next.
    for (const QString& name : {QStringLiteral("shrinking-1.bin"), QStringLiteral("shrinking-2.bin")}) {
        QFile large(path(name));
        QVERIFY(large.open(QIODevice::WriteOnly));
        large.write(QByteArray(MappedFile::readLimit * 2, 'x'));
        large.close();

        const MappedFile file(path(name));
        QVERIFY(file.isReadable());
        QCOMPARE(file.bytes().size(), MappedFile::readLimit * 2);
        // Another program cuts the file short while the scan holds its map.
        QVERIFY(QFile::resize(path(name), 0));
        qint64 sum = 0;
        QVERIFY(!file.guardedRead([&] {
            for (const char byte : file.bytes())
                sum += byte;
        }));
    }

    const MappedFile other(path("notes.txt"));
    QByteArray seen;
    QVERIFY(other.guardedRead([&] { seen = other.bytes().toByteArray(); }));
    QCOMPARE(seen, QByteArray("hello, world"));
}

void TestMappedFile::smallFileKeepsTheBytesItWasOpenedWith()
{
    QFile small(path("small.txt"));
    QVERIFY(small.open(QIODevice::WriteOnly));
    small.write("before");
    small.close();
    const MappedFile file(path("small.txt"));
    QVERIFY(QFile::resize(path("small.txt"), 0));
    QByteArray seen;
    QVERIFY(file.guardedRead([&] { seen = file.bytes().toByteArray(); }));
    QCOMPARE(seen, QByteArray("before"));
}

// Small files are read into buffers that a thread hands on from one file to the next: no file
// may show another's bytes, whatever the order files are opened, let go of or moved in.
void TestMappedFile::filesReadOneAfterAnotherKeepTheirOwnBytes()
{
    const QList<QByteArray> contents{QByteArray(100 * 1024, 'a'), QByteArray("bb"), QByteArray(64 * 1024 + 1, 'c'),
                                     QByteArray(MappedFile::readLimit, 'd'), QByteArray()};
    QStringList names;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        names << path(QStringLiteral("sized-%1").arg(i));
        QFile file(names.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents.at(i)), contents.at(i).size());
    }
    const auto bytesOf = [](const MappedFile& file) {
        QByteArray seen;
        return file.guardedRead([&] { seen = file.bytes().toByteArray(); }) ? seen : QByteArray("(faulted)");
    };
    // One at a time, large and small in turn, twice round.
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < contents.size(); ++i) {
            const MappedFile file(names.at(i));
            QCOMPARE(bytesOf(file), contents.at(i));
        }
    }
    // All open at once, let go of in another order than they were opened.
    {
        std::vector<MappedFile> open;
        for (const QString& name : names)
            open.emplace_back(name);
        std::swap(open.front(), open.back());
        open.erase(open.begin() + 1);
        QCOMPARE(bytesOf(open.front()), contents.last());
        QCOMPARE(bytesOf(open.back()), contents.first());
    }
    // Opened here, let go of on another thread, and the other way round.
    MappedFile handed(names.at(2));
    MappedFile fromThere;
    std::thread([&] {
        const MappedFile gone = std::move(handed);
        fromThere = MappedFile(names.at(0));
    }).join();
    QCOMPARE(bytesOf(fromThere), contents.at(0));
    fromThere = MappedFile();
    for (qsizetype i = contents.size() - 1; i >= 0; --i)
        QCOMPARE(bytesOf(MappedFile(names.at(i))), contents.at(i));
}

VENDRAKE_TEST_MAIN_CORE(TestMappedFile)
#include "tst_mappedfile.moc"
