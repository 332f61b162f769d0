#include "TestMain.h"

#include "platform/MappedFile.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestMappedFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void kindsOfPath_data();
    void kindsOfPath();
    void truncatedFileEndsTheReadNotTheProcess();
    void smallFileKeepsTheBytesItWasOpenedWith();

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
    const MappedFile file(full);
    QCOMPARE(file.isReadable(), readable);
    QCOMPARE(file.errorString(), error);
    QByteArray seen;
    QVERIFY(file.guardedRead([&] { seen = file.bytes().toByteArray(); }));
    QCOMPARE(seen, bytes);
    if (readable)
        QCOMPARE(file.fileSize(), qint64(bytes.size()));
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

VENDRAKE_TEST_MAIN_CORE(TestMappedFile)
#include "tst_mappedfile.moc"
