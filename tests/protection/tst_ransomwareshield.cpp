/*
 * Tests RansomwareShield on real files in a temporary folder made anew for each test. The entry
 * tests call the static check for one name directly. The others run whole polls: switching the
 * shield on or advancing the hand-clock starts one, a pool thread looks at the folders, and the
 * findings are recorded on the test's thread before pollFinished. finishPoll wraps that sequence,
 * and files must be in place before it is called. Results are then read from the activity list,
 * the counter, the console or the notification service.
 */
#include "MainLoop.h"
#include "ManualTimeSource.h"
#include "NotificationService.h"
#include "TestMain.h"

#include "platform/Console.h"
#include "platform/SettingsStore.h"
#include "platform/UserNotifications.h"
#include "protection/model/RansomwareShield.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <fcntl.h>

#include <sys/stat.h>

namespace {

const QString kBusName = QStringLiteral("org.freedesktop.Notifications");
// A 64-bit constant, so offsets and sizes computed from it are 64-bit as well.
const qint64 kMiB = 1024 * 1024;

// Creates missing parent folders and aborts the run on failure, since a test without its fixture
// would prove nothing. ReadWrite does not truncate: existing content beyond the written bytes
// stays. With a size given, the file is resized first and then written at the offset, so the rest
// reads as zeros; -1 leaves the length to the content.
void writeAt(const QString& path, qint64 offset, const QByteArray& content, qint64 size = -1)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || (size >= 0 && !file.resize(size)) || !file.seek(offset)
        || file.write(content) != content.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

// Flattens the list to "type name" strings in its own order, newest first, so one comparison
// checks the number, the order and the content of the findings.
QStringList typesOf(const QList<SuspiciousActivity>& activities)
{
    QStringList types;
    for (const SuspiciousActivity& activity : activities)
        types << activity.type + QLatin1Char(' ') + activity.fileName;
    return types;
}

} // namespace

class TestRansomwareShield : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entryTests_data();
    void entryTests();
    void massChange_data();
    void massChange();
    void countsOutlastAStop();
    void lastingFindingsAreRecordedOnce();
    void newestFiveHideTheSameNameFromAnotherFolder();
    void listKeepsTheNewest50();
    void findingIsPrintedAndAnnouncedEscaped();
    void noteWithANameNotUtf8IsRead();
    void pollsNeverOverlap();
    void storedSettingStartsTheShield();

private:
    // Only builds the path. The folder itself exists if init or the test made it.
    QString folder(const QString& name) const { return m_root->filePath(name); }
    std::unique_ptr<RansomwareShield> makeShield();
    // Runs the poll that start or a tick began, up to the recording of its findings.
    void finishPoll(RansomwareShield& shield, const std::function<void()>& begin);
    // Needs a shield that is monitoring: without its timer the advance starts no poll and
    // finishPoll times out.
    void nextPoll(RansomwareShield& shield)
    {
        finishPoll(shield, [this] { m_time->advance(RansomwareShield::pollIntervalMs); });
    }

    QDBusConnection m_serviceBus{QString()};
    NotificationService m_service;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ManualTimeSource> m_time;
    std::unique_ptr<UserNotifications> m_notifications;
};

void TestRansomwareShield::initTestCase()
{
    QVERIFY2(m_service.exportOn(m_serviceBus), "needs a session bus (run under with-session-bus)");
}

void TestRansomwareShield::init()
{
    QVERIFY(m_serviceBus.registerService(kBusName));
    m_service.received.clear();
    // Reset each time, because one test adds body-markup, which changes how notification texts are
    // written.
    m_service.capabilities = {QStringLiteral("body")};
    SettingsStore::remove(QStringLiteral("ransomwareShieldEnabled"));
    m_root = std::make_unique<QTemporaryDir>();
    // Pictures is missing: a folder that is not there is skipped at every poll.
    for (const char* name : {"Documents", "Desktop", "Downloads"})
        QVERIFY(QDir().mkpath(folder(QLatin1String(name))));
    m_time = std::make_unique<ManualTimeSource>();
    // The file lies beside the watched folders, not in one, so it does not add to any file count.
    m_notifications = std::make_unique<UserNotifications>(m_root->filePath(QStringLiteral("reminders.json")));
}

void TestRansomwareShield::cleanup()
{
    // A poll may still be reading on a pool thread, for example after a failed check ended the
    // test early. It has to finish before the next init replaces m_root and so deletes the folder
    // tree.
    QThreadPool::globalInstance()->waitForDone();
    m_notifications.reset();
    m_serviceBus.unregisterService(kBusName);
}

std::unique_ptr<RansomwareShield> TestRansomwareShield::makeShield()
{
    // The shield reads the stored setting while being created, so with a stored true this call
    // already starts a poll. The references it gets belong to the test object; shields are locals
    // and end before cleanup.
    return std::make_unique<RansomwareShield>(
        *m_notifications, *m_time,
        QStringList{folder("Documents"), folder("Desktop"), folder("Downloads"), folder("Pictures")});
}

void TestRansomwareShield::finishPoll(RansomwareShield& shield, const std::function<void()>& begin)
{
    // The spy must exist before begin() is called, or a signal sent from inside it would be missed
    // and the wait below would run into its 60 seconds. Exactly one signal is expected, so begin()
    // must not start more than one poll.
    QSignalSpy polled(&shield, &RansomwareShield::pollFinished);
    // A quick poll may be recorded inside begin(): the hand-clock runs queued blocks.
    begin();
    QTRY_COMPARE_WITH_TIMEOUT(polled.size(), 1, 60000);
}

// Each row is one directory entry and the finding expected for it; an empty type and reason mean
// that nothing is found. The rows also fix the precedence: a phrase found in a note wins over its
// name, and the name counts when the content gives nothing.
void TestRansomwareShield::entryTests_data()
{
    QTest::addColumn<QString>("name");
    // file, folder, fifo, link-to (content is the target), sparse (content at offset 0 or 2 MiB)
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("reason");

    const QString ext = QStringLiteral("Suspicious File Extension");
    const QString note = QStringLiteral("Ransom Note Detected");
    const QString named = QStringLiteral("Suspicious File Name");
    const QString phrase = QStringLiteral("File contains ransomware signature: ");
    const QString pattern = QStringLiteral("File name matches ransomware pattern");

    QTest::newRow("extension upper case") << "report.docx.LOCKED" << "file" << QByteArray("x") << ext
                                          << "File has ransomware-associated extension: .locked";
    QTest::newRow("no dot, no extension") << "locked" << "file" << QByteArray("x") << "" << "";
    // The last extension is harmless here; the finding comes from the one before it.
    QTest::newRow("double extension") << "photo.ryuk.jpg" << "file" << QByteArray("x")
                                      << "Double Extension Detected" << "File has suspicious double extension pattern";
    // Extensions are checked on folders too, whereas the folder named RESTORE further down is not
    // treated as a note.
    QTest::newRow("folder with an extension") << "backup.locked" << "folder" << QByteArray() << ext
                                              << "File has ransomware-associated extension: .locked";
    // Case is ignored when searching, and the reason quotes the phrase in its listed spelling, not
    // as it stands in the file. The underscore is literal, as the next row shows.
    QTest::newRow("phrase in lower case") << "README.txt" << "file" << QByteArray("now pay_bitcoin") << note
                                          << phrase + "PAY_BITCOIN";
    QTest::newRow("phrase with a blank") << "README.txt" << "file" << QByteArray("pay bitcoin") << "" << "";
    // The order of the phrase list decides, not the position in the text: RANSOMWARE comes first
    // in the file but is not the one reported.
    QTest::newRow("earlier phrase wins") << "readme.txt" << "file"
                                         << QByteArray("RANSOMWARE here: YOUR_FILES_ARE_ENCRYPTED") << note
                                         << phrase + "YOUR_FILES_ARE_ENCRYPTED";
    // The three bytes are U+FB01, one character that becomes the two letters FI in upper case.
    // Mapping character by character would leave it alone and miss the phrase.
    QTest::newRow("ligature upper-cases to the phrase") << "README.txt" << "file"
                                                        << QByteArray("café: restore_\xef\xac\x81les") << note
                                                        << phrase + "RESTORE_FILES";
    // The content would match, but a file with this extension is not read, and this name matches
    // no pattern either.
    QTest::newRow("html note not read") << "HOW_TO_DECRYPT.html" << "file" << QByteArray("RANSOMWARE") << "" << "";
    QTest::newRow("note without extension") << "DECRYPT" << "file" << QByteArray("RECOVERY_KEY") << note
                                            << phrase + "RECOVERY_KEY";
    QTest::newRow("bangs without a phrase") << "!!!README!!!.txt" << "file" << QByteArray("hello") << named << pattern;
    QTest::newRow("read me is case-sensitive") << "_readme_.txt" << "file" << QByteArray("hello") << "" << "";
    QTest::newRow("help instructions") << "_HELP_INSTRUCTIONS.html" << "file" << QByteArray("x") << named << pattern;
    // The byte 0xff cannot occur in UTF-8, so the content does not count as text and its phrase is
    // not reported. What remains is the match on the name.
    QTest::newRow("note not UTF-8 falls to the name") << "!!!RESTORE.txt" << "file"
                                                      << QByteArray("\xff\xfe RANSOMWARE") << named << pattern;
    QTest::newRow("folder named like a note") << "RESTORE" << "folder" << QByteArray() << "" << "";
    // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero in the next
    // row never ends. Both must be passed over by their file type, or a poll would hang.
    QTest::newRow("FIFO named README") << "README" << "fifo" << QByteArray() << "" << "";
    QTest::newRow("link to /dev/zero") << "README" << "link-to" << QByteArray("/dev/zero") << "" << "";
    // A link as such is no reason to skip an entry: one that leads to a regular file is followed
    // and read.
    QTest::newRow("link to a note elsewhere") << "README.txt" << "link-to" << QByteArray("note") << note
                                              << phrase + "RANSOMWARE";
    QTest::newRow("4 GiB, phrase at the start") << "README.txt" << "sparse" << QByteArray("RANSOMWARE") << note
                                                << phrase + "RANSOMWARE";
    // The phrase sits at 2 MiB, beyond the part that is read. In the row after this, 11 bytes of
    // "RANSOMWARE " and 1048564 of "a" make 1048575, so the first byte of the two-byte character
    // is the last within 1 MiB and its second byte falls outside.
    QTest::newRow("4 GiB, phrase past 1 MiB") << "README.txt" << "sparse-far" << QByteArray("RANSOMWARE") << "" << "";
    // The 1 MiB cut falls inside "é": the note is still text.
    QTest::newRow("cut inside a character") << "README.txt" << "file"
                                            << QByteArray("RANSOMWARE ") + QByteArray(kMiB - 12, 'a') + "\xc3\xa9 tail"
                                            << note << phrase + "RANSOMWARE";
}

void TestRansomwareShield::entryTests()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, type);
    QFETCH(QString, reason);

    const QString where = folder(QStringLiteral("Documents"));
    const QString path = where + QLatin1Char('/') + name;
    if (kind == QLatin1String("file")) {
        writeAt(path, 0, content);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("link-to")) {
        // An absolute target such as /dev/zero is linked as it is. A relative one becomes a file
        // under "outside", which no shield watches, with a phrase in it.
        QString target = QString::fromUtf8(content);
        if (!target.startsWith(QLatin1Char('/'))) {
            target = m_root->filePath(QStringLiteral("outside/") + target);
            writeAt(target, 0, "RANSOMWARE");
        }
        QVERIFY(QFile::link(target, path));
    } else {
        // 4 GiB needs the 64-bit shift, as it does not fit an int. Only the content is written;
        // the rest is a hole that takes hardly any disk space where the file system supports it.
        writeAt(path, kind == QLatin1String("sparse") ? 0 : 2 * kMiB, content, qint64(4) << 30);
    }

    // A static call on one name: no shield, clock or poll is involved, so nothing is recorded or
    // announced.
    const std::optional<RansomwareShield::Finding> finding = RansomwareShield::checkFileForRansomware(where, name);
    QCOMPARE(finding ? finding->type : QString(), type);
    QCOMPARE(finding ? finding->reason : QString(), reason);
    if (finding)
        QCOMPARE(finding->fileName, name);
}

void TestRansomwareShield::massChange_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("hiddenAdded");
    QTest::addColumn<QString>("reason");

    // The limit lies between the rows: a difference of 10 is accepted, 11 is reported. A drop from
    // 11 to 0 is reported as 11, without a sign.
    QTest::newRow("ten more") << 0 << 10 << 0 << "";
    QTest::newRow("eleven more") << 0 << 11 << 0 << "11 files changed in monitored directory";
    QTest::newRow("eleven fewer, no sign") << 11 << 0 << 0 << "11 files changed in monitored directory";
    // All three old files are replaced by three with other names, so it is the number that is
    // compared, not the names. The hidden files end in .locked, so this also shows that they are
    // not checked for extensions.
    QTest::newRow("hidden entries do not count") << 3 << 3 << 20 << "";
}

void TestRansomwareShield::massChange()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, hiddenAdded);
    QFETCH(QString, reason);

    const QString downloads = folder(QStringLiteral("Downloads"));
    for (int i = 0; i < before; ++i)
        writeAt(downloads + QStringLiteral("/old%1.dat").arg(i), 0, "x");
    const auto shield = makeShield();
    // Sets the count that the next poll compares with. The .dat names cause no finding of their
    // own, so whatever is recorded later comes from the change in number.
    finishPoll(*shield, [&] { shield->setEnabled(true); });
    // The first look at a folder only counts it.
    QCOMPARE(shield->threatsBlocked(), 0);

    for (int i = 0; i < before; ++i)
        QVERIFY(QFile::remove(downloads + QStringLiteral("/old%1.dat").arg(i)));
    for (int i = 0; i < after; ++i)
        writeAt(downloads + QStringLiteral("/new%1.dat").arg(i), 0, "x");
    for (int i = 0; i < hiddenAdded; ++i)
        writeAt(downloads + QStringLiteral("/.hidden%1.locked").arg(i), 0, "x");
    nextPoll(*shield);

    if (reason.isEmpty()) {
        QCOMPARE(shield->suspiciousActivities().size(), 0);
        return;
    }
    QCOMPARE(shield->suspiciousActivities().size(), 1);
    const SuspiciousActivity activity = shield->suspiciousActivities().constFirst();
    QCOMPARE(activity.type, QStringLiteral("Mass File Modification"));
    QCOMPARE(activity.fileName, QStringLiteral("Downloads"));
    QCOMPARE(activity.reason, reason);
    QVERIFY(activity.blocked);
    // The clock has stood still since the tick that began the poll, so the times match exactly.
    QCOMPARE(activity.timestamp, m_time->now());
}

void TestRansomwareShield::countsOutlastAStop()
{
    const auto shield = makeShield();
    finishPoll(*shield, [&] { shield->setEnabled(true); });
    // The count of 0 for Desktop from the first poll has to survive this stop. Otherwise the poll
    // after the restart would be a first look, and the 20 new files would go unnoticed.
    shield->setEnabled(false);
    QVERIFY(!shield->isMonitoring());
    for (int i = 0; i < 20; ++i)
        writeAt(folder(QStringLiteral("Desktop")) + QStringLiteral("/f%1.dat").arg(i), 0, "x");
    // No tick while stopped.
    m_time->advance(60'000);
    // Lets the pool and the queue run dry first, so that a poll started in spite of the stop would
    // have shown up in the counter.
    QVERIFY(QThreadPool::globalInstance()->waitForDone());
    QVERIFY(runQueuedBlocks());
    QCOMPARE(shield->threatsBlocked(), 0);

    finishPoll(*shield, [&] { shield->setEnabled(true); });
    QCOMPARE(typesOf(shield->suspiciousActivities()), QStringList{"Mass File Modification Desktop"});
    QCOMPARE(shield->suspiciousActivities().constFirst().reason, QStringLiteral("20 files changed in monitored directory"));
}

void TestRansomwareShield::lastingFindingsAreRecordedOnce()
{
    const QString desktop = folder(QStringLiteral("Desktop"));
    for (int i = 0; i < 6; ++i)
        writeAt(desktop + QStringLiteral("/doc%1.locked").arg(i), 0, "x");
    const auto shield = makeShield();
    // Counted by the sender: another test's notifications may still reach the service.
    QSignalSpy sent(m_notifications.get(), &UserNotifications::notificationSent);
    finishPoll(*shield, [&] { shield->setEnabled(true); });
    QCOMPARE(shield->threatsBlocked(), 6);
    QTRY_COMPARE(sent.size(), 6);

    // Six lasting findings push each other out of the newest five; they must not come back
    // with every poll.
    nextPoll(*shield);
    nextPoll(*shield);
    QCOMPARE(shield->threatsBlocked(), 6);
    QCOMPARE(shield->suspiciousActivities().size(), 6);

    // Gone and back: recorded again (the oldest entry, so the newest five do not hide it).
    const QString oldest = shield->suspiciousActivities().constLast().fileName;
    QVERIFY(QFile::remove(desktop + QLatin1Char('/') + oldest));
    // This poll has to see the file missing. Without it, removal and return would look like the
    // same lasting finding and the counter would stay at 6.
    nextPoll(*shield);
    writeAt(desktop + QLatin1Char('/') + oldest, 0, "x");
    nextPoll(*shield);
    QCOMPARE(shield->threatsBlocked(), 7);
    QCOMPARE(shield->suspiciousActivities().constFirst().fileName, oldest);

    // Cleared: every lasting finding is recorded and announced again; the counter goes on.
    shield->clearSuspiciousActivities();
    QCOMPARE(shield->suspiciousActivities().size(), 0);
    QCOMPARE(shield->threatsBlocked(), 7);
    // All six files are still there, so the counter goes from 7 to 13 while the list, emptied
    // before, holds 6.
    nextPoll(*shield);
    QCOMPARE(shield->suspiciousActivities().size(), 6);
    QCOMPARE(shield->threatsBlocked(), 13);
    QTRY_COMPARE(sent.size(), 13);
}

void TestRansomwareShield::newestFiveHideTheSameNameFromAnotherFolder()
{
    writeAt(folder(QStringLiteral("Documents")) + QStringLiteral("/a.crypt"), 0, "x");
    writeAt(folder(QStringLiteral("Downloads")) + QStringLiteral("/a.crypt"), 0, "other");
    const auto shield = makeShield();
    finishPoll(*shield, [&] { shield->setEnabled(true); });
    // Both files give the same type and name, and the folder is not part of the comparison, so the
    // second is neither listed nor counted.
    QCOMPARE(typesOf(shield->suspiciousActivities()), QStringList{"Suspicious File Extension a.crypt"});
    QCOMPARE(shield->threatsBlocked(), 1);
}

void TestRansomwareShield::listKeepsTheNewest50()
{
    for (int i = 0; i < 51; ++i)
        writeAt(folder(QStringLiteral("Documents")) + QStringLiteral("/f%1.enc").arg(i, 2, 10, QLatin1Char('0')), 0, "x");
    const auto shield = makeShield();
    finishPoll(*shield, [&] { shield->setEnabled(true); });
    // The counter includes the entry that fell off the list. Although 51 files exceed the limit
    // for mass changes, this is the first look at the folder and adds no finding for that.
    QCOMPARE(shield->threatsBlocked(), 51);
    QCOMPARE(shield->suspiciousActivities().size(), RansomwareShield::listLimit);
}

void TestRansomwareShield::findingIsPrintedAndAnnouncedEscaped()
{
    // With body-markup the service reads the body as markup, so a file name has to be escaped
    // there or its "<b>" would act as a tag. The console lines checked below carry the name
    // unchanged.
    m_service.capabilities = {QStringLiteral("body"), QStringLiteral("body-markup")};
    const QString name = QStringLiteral("<b>bills & co.locky");
    writeAt(folder(QStringLiteral("Documents")) + QLatin1Char('/') + name, 0, "x");
    ConsoleCapture console;
    const auto shield = makeShield();
    finishPoll(*shield, [&] { shield->setEnabled(true); });

    QVERIFY(console.contains(QStringLiteral("🛡️ [Ransomware] Shield ENABLED - Monitoring started")));
    QVERIFY(console.contains(QStringLiteral("🚨 [Ransomware] THREAT BLOCKED: Suspicious File Extension - ") + name));
    QVERIFY(console.contains(QStringLiteral("   Reason: File has ransomware-associated extension: .locky")));
    const NotificationService::Received expected{QStringLiteral("🛡️ Ransomware Protection"),
                                                 QStringLiteral("Blocked: Suspicious File Extension\n&lt;b&gt;bills &amp; co.locky"),
                                                 {}};
    QTRY_VERIFY(m_service.hasReceived(expected));
}

void TestRansomwareShield::noteWithANameNotUtf8IsRead()
{
    // Decoded, the name becomes "README\uFFFD.txt", which names no file: the note must be read by
    // the bytes the listing gave.
    const QByteArray path = QFile::encodeName(folder(QStringLiteral("Documents"))) + "/README\xff.txt";
    QFile note;
    // QFile would encode the replacement character as three other bytes and create a different
    // file, so the raw name goes straight to open(). AutoCloseHandle then makes note.close() close
    // the descriptor as well.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QVERIFY(note.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    // The text is 34 bytes long; a short write would leave a damaged fixture.
    QCOMPARE(note.write("PAY_BITCOIN to get your files back"), qint64(34));
    note.close();

    const auto shield = makeShield();
    finishPoll(*shield, [&] { shield->setEnabled(true); });
    // The finding shows the decoded name, although the file was opened by its original bytes.
    QCOMPARE(typesOf(shield->suspiciousActivities()), QStringList{QStringLiteral("Ransom Note Detected README\uFFFD.txt")});
}

void TestRansomwareShield::pollsNeverOverlap()
{
    const auto shield = makeShield();
    QSignalSpy polled(shield.get(), &RansomwareShield::pollFinished);
    shield->checkAllDirectories();
    // Dropped, not queued: the first poll has yet to be recorded. No event loop runs between the
    // two calls, so this holds however quickly the pool thread finishes. The shield was never
    // switched on, which a direct call does not require.
    shield->checkAllDirectories();
    QVERIFY(QThreadPool::globalInstance()->waitForDone());
    QVERIFY(runQueuedBlocks());
    QCOMPARE(polled.size(), 1);
    // Once it has ended, the next one runs.
    shield->checkAllDirectories();
    QVERIFY(polled.wait());
}

void TestRansomwareShield::storedSettingStartsTheShield()
{
    {
        const auto shield = makeShield();
        QVERIFY(!shield->isEnabled());
        QVERIFY(!shield->isMonitoring());
        // The scope ends the first shield before the second is made. Its destruction leaves the
        // stored true in place, as the check after the scope shows.
        finishPoll(*shield, [&] { shield->setEnabled(true); });
    }
    QCOMPARE(SettingsStore::value(QStringLiteral("ransomwareShieldEnabled")), QVariant(true));
    const auto shield = makeShield();
    QVERIFY(shield->isEnabled());
    QVERIFY(shield->isMonitoring());
    // One timer belongs to the new shield; the first took its own with it.
    QCOMPARE(m_time->pendingTimers(), 1);
    // Nothing to begin: creating the shield has already started the poll. The spy is still in
    // time, because no event loop has run since then and the result has not been recorded.
    finishPoll(*shield, [] {});
}

VENDRAKE_TEST_MAIN_CORE(TestRansomwareShield)
#include "tst_ransomwareshield.moc"
