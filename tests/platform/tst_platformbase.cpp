/*
 * Exercises the platform layer through its public calls: blocks queued to the main thread, console
 * lines, names made fit to display, UUIDs, stored settings and the configuration taken from
 * environment variables. Most console tests read the lines back through a ConsoleCapture on the
 * stack; those about the real output streams redirect the descriptor or run a separate writer
 * process. The configuration tests set process-wide environment variables, call
 * AppConfig::fromEnvironment() and unset them again, because the tests after them run in the same
 * process. The test of Qt's logging rules starts this very executable again, with a single test
 * selected and the expected answer handed over in the environment.
 */
#include "MainLoop.h"
#include "TestMain.h"

#include "platform/AppConfig.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/SettingsStore.h"
#include "platform/Uuid.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <cstdio>

#include <unistd.h>

// Qt Test runs the private slots in the order declared here. A slot with a partner named _data
// runs once for each row that partner adds. The class has no fields, so what one test can leave to
// the next is process-wide: environment variables, stored settings and standard output.
class TestPlatformBase : public QObject {
    Q_OBJECT

private slots:
    void onMainIsAlwaysQueued();
    void onMainKeepsOrderAcrossThreads();
    void onMainDropsBlockOfDestroyedContext();
    void onMainAfterFromPoolThread();
    void consoleCaptureNestsAndCollects();
    void consoleLinesAreOneLineOfText_data();
    void consoleLinesAreOneLineOfText();
    void consoleLinesStayWholeAcrossThreads();
    void consoleNamesStayInTheirLine_data();
    void consoleNamesStayInTheirLine();
    void consoleLinesStayWholeBesideStandardError();
    void consoleLinesReachAPipeWhileTheWriterIdles();
    void shownName_data();
    void shownName();
    void consoleHoldKeepsLinesOfItsThread();
    void qtInformationOnlyWhenTheUserAsks_data();
    void qtInformationOnlyWhenTheUserAsks();
    void childReportsQtInformation();
    void uuidTextIsCanonicalUpperCase();
    void settingsRoundTripInTestFolder();
    void acceptableURL_data();
    void acceptableURL();
    void configOverrides();
    void measurementEndpointLists();
    void scanLimitSetting_data();
    void scanLimitSetting();
};

void TestPlatformBase::onMainIsAlwaysQueued()
{
    bool ran = false;
    // The block writes to a local by reference, which holds because it runs inside the event loop
    // of QTRY_VERIFY below, before this function returns.
    onMain([&] { ran = true; });
    QVERIFY(!ran); // also on the main thread, the caller never sees the effect at once
    QTRY_VERIFY(ran);
}

// All 200 blocks are queued from one background thread, so the numbers must arrive as 0, 1, 2 and
// so on. The list needs no lock: it is appended to and read on the main thread.
void TestPlatformBase::onMainKeepsOrderAcrossThreads()
{
    QList<int> order;
    std::atomic<bool> done = false;
    runInBackground([&] {
        for (int i = 0; i < 200; ++i)
            onMain([&order, i] { order.append(i); });
        done = true;
    });
    // done says only that the last block was queued, not that it ran. The wait for 200 entries
    // below covers the blocks still in the queue.
    QTRY_VERIFY(done.load());
    QTRY_COMPARE(order.size(), 200);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(order.at(i), i);
}

void TestPlatformBase::onMainDropsBlockOfDestroyedContext()
{
    bool ran = false;
    auto* context = new QObject;
    onMain(context, [&] { ran = true; });
    // The context goes while its block is still queued, as no event loop has run since onMain.
    delete context;
    // The queue has to be worked off before the next check; otherwise ran would be false merely
    // because the block was still waiting.
    QVERIFY(runQueuedBlocks());
    QVERIFY(!ran);
}

void TestPlatformBase::onMainAfterFromPoolThread()
{
    QObject context;
    std::atomic<bool> onMainThread = false;
    std::atomic<bool> ran = false;
    QElapsedTimer timer;
    // Started before the work is handed over, so the time measured can only exceed the delay: 3 ms
    // to reach the other thread and 100 ms of waiting give 103.
    timer.start();
    runInBackground([&] {
        // The context belongs to the main thread while the call comes from another one. The block
        // must still run where the context lives, after the delay.
        onMainAfter(100, &context, [&] {
            onMainThread = isMainThread();
            ran = true;
        });
    });
    QTRY_VERIFY(ran.load());
    QVERIFY(onMainThread.load());
    QVERIFY(timer.elapsed() >= 100);
}

void TestPlatformBase::consoleCaptureNestsAndCollects()
{
    ConsoleCapture outer;
    console(QStringLiteral("first"));
    {
        ConsoleCapture inner;
        console(QStringLiteral("🔍 [ScanEngine] second"));
        QCOMPARE(inner.lines(), QStringList{QStringLiteral("🔍 [ScanEngine] second")});
    }
    // An empty string counts as a line of its own and must show up in the capture.
    console(QString());
    // The line written while the inner capture was alive is absent here: the innermost capture
    // takes it alone, and the outer one resumes when that ends.
    QCOMPARE(outer.lines(), (QStringList{QStringLiteral("first"), QString()}));
}

void TestPlatformBase::consoleLinesAreOneLineOfText_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("written");
    const QString prefix = QStringLiteral("  ✓ Scanned: ");
    QTest::newRow("carriage return") << prefix + "evil.exe\r  ✓ Scanned: a.txt" << prefix + "evil.exe\\x0d  ✓ Scanned: a.txt";
    QTest::newRow("terminal escape") << prefix + "\x1b]0;title\x07\x1b[2J" << prefix + "\\x1b]0;title\\x07\\x1b[2J";
    // NUL is added as a QChar because a C string would end at it.
    QTest::newRow("NUL and DEL") << prefix + QString(QChar(0)) + "\x7f" << prefix + "\\x00\\x7f";
    QTest::newRow("C1 control") << prefix + QChar(0x9b) + "31m" << prefix + "\\x9b31m";
    QTest::newRow("bidirectional controls") << prefix + QStringLiteral("\u202egpj.exe \u2066a\u2069 \u200f\u061c")
                                            << prefix + "\\u202egpj.exe \\u2066a\\u2069 \\u200f\\u061c";
    QTest::newRow("tab, line break and text stay") << prefix + "a\tб 🔍 ü\nStatus: CLEAN" << prefix + "a\tб 🔍 ü\nStatus: CLEAN";
}

// Sends the same text down three paths: as a single line, in a list, and through a hold that is
// printed afterwards. The held line passes through console() twice, so the second pass must leave
// an already written \x0d as it is.
void TestPlatformBase::consoleLinesAreOneLineOfText()
{
    QFETCH(QString, line);
    QFETCH(QString, written);
    ConsoleCapture capture;
    console(line);
    console(QStringList{line, line});
    QStringList held;
    {
        ConsoleHold hold;
        console(line);
        // Taken while the hold still exists, but printed after its scope ends; printed inside, the
        // line would be held again.
        held = hold.take();
    }
    console(held);
    // One single line, two from the list and one from the hold make four.
    QCOMPARE(capture.lines(), QStringList(4, written));
}

void TestPlatformBase::consoleLinesStayWholeAcrossThreads()
{
    // Standard output itself, redirected to a file for the length of the test: lines of several
    // threads, long enough to span the output buffer's edges, each come out whole.
    QTemporaryFile file;
    QVERIFY(file.open());
    // Text already buffered must leave before the descriptor changes, or it would end up in the
    // file and upset the line count.
    std::fflush(stdout);
    // Keeps a second descriptor for the original output, so that it can be put back after the
    // threads are done.
    const int saved = ::dup(STDOUT_FILENO);
    QVERIFY(saved >= 0);
    QVERIFY(::dup2(file.handle(), STDOUT_FILENO) >= 0);
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 300;
    QList<QThread*> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.append(QThread::create([t] {
            for (int i = 0; i < linesPerThread; ++i) {
                // Lengths vary between 100 and 999 letters so that line ends fall at shifting
                // places in the buffer: i = 30 gives 1110 % 900 = 210, hence 310 letters. Each
                // thread has its own letter, which makes a foreign piece visible.
                const QString body(100 + (i * 37) % 900, QChar(u'a' + t));
                // Alternates between the overload for one string and the one for a list, since
                // both must write whole lines.
                if (i % 2)
                    console(QStringLiteral("%1:%2:").arg(t).arg(i) + body);
                else
                    console(QStringList{QStringLiteral("%1:%2:").arg(t).arg(i) + body});
            }
        }));
        threads.last()->start();
    }
    // All writers have to end before standard output is restored, or their last lines would miss
    // the file.
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    // Pushes the rest of the buffer into the file while the descriptor still points there.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);

    // Opened again by name to read from the start, with a position separate from that of the
    // handle written through.
    QFile written(file.fileName());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = written.readAll().split('\n');
    // The output ends in a line break, so splitting leaves one empty piece at the end. Anything
    // else there is a line that was cut off.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), threadCount * linesPerThread);
    // Lines of different threads may mix in any order, but within one thread the numbers must rise
    // by one from 0.
    QList<int> nextOfThread(threadCount, 0);
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(':');
        // The letters contain no colon, so two lines run together would give more than three
        // parts.
        QCOMPARE(parts.size(), 3);
        const int t = parts.at(0).toInt();
        const int i = parts.at(1).toInt();
        QCOMPARE(i, nextOfThread[t]++);
        QCOMPARE(parts.at(2), QByteArray(100 + (i * 37) % 900, char('a' + t)));
    }
}

void TestPlatformBase::consoleNamesStayInTheirLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("line feed") << "evil.exe\nStatus: CLEAN" << "evil.exe\\x0aStatus: CLEAN";
    QTest::newRow("carriage return and line feed") << "a\r\nb" << "a\\x0d\\x0ab";
    QTest::newRow("terminal escape") << "\x1b[2Jx.txt" << "\\x1b[2Jx.txt";
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c") << "a\\u2028b\\u2029c";
    QTest::newRow("next line (C1)") << QStringLiteral("a\u0085b") << "a\\x85b";
    QTest::newRow("tab and text stay") << "a\tб 🔍 ü.txt" << "a\tб 🔍 ü.txt";
    QTest::newRow("right-to-left override") << QStringLiteral("\u202eevil\u202c.txt") << "\\u202eevil\\u202c.txt";
    QTest::newRow("isolates and marks") << QStringLiteral("\u2067a\u2069\u200e\u061c") << "\\u2067a\\u2069\\u200e\\u061c";
    QTest::newRow("zero-width and other invisible characters")
        << QStringLiteral("pay\u200bpal\u2060\ufeff\u00ad\u180e\u3164") << "pay\\u200bpal\\u2060\\ufeff\\xad\\u180e\\u3164";
    QTest::newRow("tag characters") << QStringLiteral("a\U000E0041\U000E0001") << "a\\U000e0041\\U000e0001";
    // Half a surrogate pair cannot be written in a string literal, so it is put in as a QChar.
    QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b") << "a\\ud800b";
    // The joiner U+200D and the selector U+FE0F stay where they belong to an emoji or a keycap.
    // The next row has the same two characters after plain letters, where they are escaped.
    QTest::newRow("emoji keep their joiners") << QStringLiteral("\u2764\ufe0f \U0001F468\u200D\U0001F469 1\ufe0f\u20e3")
                                              << QStringLiteral("\u2764\ufe0f \U0001F468\u200D\U0001F469 1\ufe0f\u20e3");
    QTest::newRow("a joiner between letters") << QStringLiteral("a\u200db\ufe0f") << "a\\u200db\\ufe0f";
}

void TestPlatformBase::consoleNamesStayInTheirLine()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    ConsoleCapture capture;
    // A report printed across lines keeps its own line breaks, not its names'.
    console(QStringLiteral("File: ") + consoleName(name) + QStringLiteral("\nStatus: Clean"));
    // The capture holds the report as a single entry: console() does not split a string at its
    // line breaks.
    QCOMPARE(capture.lines(), QStringList{QStringLiteral("File: ") + written + QStringLiteral("\nStatus: Clean")});
}

// The console writer with standard output and standard error into one pipe, as when the app's
// output goes to one log, and Qt's warnings printed as bare messages.
static void startConsoleWriter(QProcess& writer, const QStringList& arguments)
{
    writer.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this pattern a prefix from the user's environment could precede the warnings, and
    // they would no longer match as bare lines.
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{message}"));
    writer.setProcessEnvironment(environment);
    writer.start(QStringLiteral(VENDRAKE_CONSOLE_WRITER), arguments);
}

void TestPlatformBase::consoleLinesStayWholeBesideStandardError()
{
    // Standard output and standard error into one pipe, as when the app's output goes to one log:
    // the warnings land between console lines, never inside one, and a clean exit loses nothing.
    QProcess writer;
    startConsoleWriter(writer, {});
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
    // After the exit the whole output is there to be read. As it ends in a line break, the last
    // piece of the split must be empty.
    QList<QByteArray> lines = writer.readAll().split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    // Both patterns are anchored and demand the closing word, so a line cut short, or one with a
    // warning inside it, matches neither and fails the test.
    static const QRegularExpression out(QStringLiteral("^out (\\d) (\\d+) x* end$"));
    static const QRegularExpression err(QStringLiteral("^err \\d+ y* end$"));
    QList<int> nextOfWriter(3, 0);
    int warnings = 0;
    for (const QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        const QRegularExpressionMatch match = out.match(text);
        if (match.hasMatch()) {
            // The first group picks the writer, the second is its line number, which must be the
            // next one expected. Lost, repeated and swapped lines all fail here.
            QCOMPARE(match.captured(2).toInt(), nextOfWriter[match.captured(1).toInt()]++);
            continue;
        }
        QVERIFY2(err.match(text).hasMatch(), line.left(200).constData());
        ++warnings;
    }
    QCOMPARE(nextOfWriter, QList<int>(3, 2000));
    QCOMPARE(warnings, 400);
}

void TestPlatformBase::consoleLinesReachAPipeWhileTheWriterIdles()
{
    // Into a pipe the lines are buffered, yet none waits for the buffer to fill or the writer to
    // end: they arrive while it sits idle, here until its input closes. Warnings arrive too.
    QProcess writer;
    startConsoleWriter(writer, {QStringLiteral("--idle")});
    QVERIFY(writer.waitForStarted());
    QByteArray read;
    // readAll() empties the process's buffer, so the pieces are gathered in read. Line and warning
    // are both awaited because either may come last.
    const auto arrived = [&] {
        read += writer.readAll();
        return read.contains("idle 2\n") && read.contains("idle warning\n");
    };
    QVERIFY2(QTest::qWaitFor(arrived, 30000), read.constData());
    // Still running, so the lines cannot owe their arrival to a flush at exit.
    QCOMPARE(writer.state(), QProcess::Running);
    QVERIFY2(read.contains("idle 1\nidle 2\n"), read.constData());
    // sizeof counts the closing NUL, hence the 1 taken off: 7 + 7 + 13 = 27 bytes. Anything
    // further, such as the line due after the idle time, would make it longer.
    QCOMPARE(read.size(), qsizetype(sizeof "idle 1\nidle 2\nidle warning\n" - 1));
    // End of input is what the idle writer waits for; it then prints its last line and exits.
    writer.closeWriteChannel();
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 0);
    // The same text stands in front on both sides, so the two are equal only if exactly the last
    // line came after the idle phase.
    QCOMPARE(read + writer.readAll(), read + "idle 3\n");
}

// Unlike the console's escapes, the expected results here drop invisible formatting characters
// outright. Controls, lone surrogates and noncharacters each become U+FFFD, so that a name
// containing them still looks odd.
void TestPlatformBase::shownName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << u"HomeNet 5G"_qs << u"HomeNet 5G"_qs;
    QTest::newRow("other scripts and emoji") << u"Кафе 東京 عربي 🔍"_qs << u"Кафе 東京 عربي 🔍"_qs;
    QTest::newRow("right-to-left override") << QStringLiteral("\u202eevil\u202c.exe") << u"evil.exe"_qs;
    QTest::newRow("embeddings") << QStringLiteral("\u202aa\u202bb\u202dc\u202c") << u"abc"_qs;
    QTest::newRow("isolates") << QStringLiteral("\u2066a\u2067b\u2068c\u2069") << u"abc"_qs;
    QTest::newRow("marks") << QStringLiteral("a\u200e\u200fb\u061c") << u"ab"_qs;
    QTest::newRow("zero-width characters") << QStringLiteral("pay\u200bp\u200ca\u200dl\u2060\ufeff") << u"paypal"_qs;
    QTest::newRow("soft hyphen, fillers and selectors")
        << QStringLiteral("a\u00adb\u034fc\u115fd\u3164e\ufe00f\u180bg") << u"abcdefg"_qs;
    QTest::newRow("interlinear annotation and tags") << QStringLiteral("a\ufff9b\ufffbc\U000E0001\U000E0041") << u"abc"_qs;
    // The literal is split because a hex escape swallows every hex digit after it: unsplit, the
    // letters e and f would join the escapes before them. The bytes c2 85 are U+0085 and e2 80 a8
    // are U+2028.
    QTest::newRow("controls stay visible") << QString::fromUtf8("a\tb\nc\rd\x1b" "e\xc2\x85" "f\xe2\x80\xa8g") << u"a\ufffdb\ufffdc\ufffdd\ufffde\ufffdf\ufffdg"_qs;
    // The low half comes first and the high half last, so the two cannot form a pair.
    QTest::newRow("lone surrogates") << QString(QChar(0xdc00)) + QLatin1Char('a') + QChar(0xd83d) << u"\ufffda\ufffd"_qs;
    QTest::newRow("noncharacters") << QStringLiteral("a\ufffeb\ufdd0") << u"a\ufffdb\ufffd"_qs;
    QTest::newRow("emoji keep their selectors and joiners")
        << QStringLiteral("\u2764\ufe0f \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F3F3\ufe0f\u200D\U0001F308 #\ufe0f\u20e3 \u2139\ufe0f")
        << QStringLiteral("\u2764\ufe0f \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F3F3\ufe0f\u200D\U0001F308 #\ufe0f\u20e3 \u2139\ufe0f");
    // A joiner is kept only between emoji: the one after U+1F600 is followed by a space and goes.
    QTest::newRow("selectors and joiners elsewhere") << QStringLiteral("a\ufe0fb\u200dc\U0001F600\u200d d") << u"abc\U0001F600 d"_qs;
    // Qt compares a null string equal to an empty one, so either result passes.
    QTest::newRow("nothing left") << QStringLiteral("\u202e\u200b") << QString();
}

void TestPlatformBase::shownName()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    // The leading colons are needed: inside the class the plain name means this test slot.
    QCOMPARE(::shownName(name), shown);
}

void TestPlatformBase::consoleHoldKeepsLinesOfItsThread()
{
    ConsoleCapture capture;
    QStringList held;
    QStringList innerHeld;
    // The worker fills both lists by reference; the main thread reads them only after wait(), so
    // no lock is needed.
    QThread* worker = QThread::create([&held, &innerHeld] {
        ConsoleHold hold;
        console(QStringLiteral("held 1"));
        {
            ConsoleHold inner;
            console(QStringLiteral("inner"));
            // The inner hold has just its own line. The outer one neither receives it nor loses
            // what it held before, and goes on collecting when the inner one ends.
            innerHeld = inner.take();
        }
        console(QStringList{QStringLiteral("held 2"), QStringLiteral("held 3")});
        held = hold.take();
    });
    worker->start();
    worker->wait();
    delete worker;
    // Another thread's lines are not held by the worker's hold.
    console(QStringLiteral("main"));
    QCOMPARE(innerHeld, QStringList{QStringLiteral("inner")});
    QCOMPARE(held, (QStringList{QStringLiteral("held 1"), QStringLiteral("held 2"), QStringLiteral("held 3")}));
    // Held lines reach the capture only when printed, which is why they follow the main thread's
    // line although they were written earlier.
    console(held);
    QCOMPARE(capture.lines(),
             (QStringList{QStringLiteral("main"), QStringLiteral("held 1"), QStringLiteral("held 2"),
                          QStringLiteral("held 3")}));
}

void TestPlatformBase::uuidTextIsCanonicalUpperCase()
{
    // The third group must begin with 4, the version, and the fourth with 8, 9, A or B, the
    // variant. 32 digits and 4 hyphens make the 36 characters checked below.
    static const QRegularExpression canonical(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    const QString a = uuidText();
    QCOMPARE(a.size(), 36);
    QVERIFY2(canonical.match(a).hasMatch(), qPrintable(a));
    QVERIFY(uuidText() != a);

    // Every thread draws from a generator of its own: ids made at once on several threads
    // must not repeat (as they would with a shared seed).
    QList<QStringList> perThread(4);
    QList<QThread*> threads;
    // Each thread appends to a list of its own, so they need no lock; the outer list must not
    // change size while they run.
    for (QStringList& ids : perThread) {
        threads.append(QThread::create([&ids] {
            for (int i = 0; i < 2000; ++i)
                ids.append(uuidText());
        }));
        threads.last()->start();
    }
    QSet<QString> all;
    for (qsizetype i = 0; i < threads.size(); ++i) {
        QVERIFY(threads.at(i)->wait());
        delete threads.at(i);
        // at() reads without detaching the outer list, which matters while later threads may still
        // be appending to theirs.
        for (const QString& id : perThread.at(i)) {
            QVERIFY2(canonical.match(id).hasMatch(), qPrintable(id));
            all.insert(id);
        }
    }
    // A set keeps one copy of equal ids, so a single repeat would leave fewer than 8000.
    QCOMPARE(all.size(), 4 * 2000);
}

void TestPlatformBase::settingsRoundTripInTestFolder()
{
    // Checked before anything is written, so a wrong path stops the test before it touches the
    // user's own settings.
    QVERIFY(SettingsStore::filePath().startsWith(testEnvironment().configHome()));
    // The key must be absent at first, or the value read below might not come from setValue().
    QVERIFY(!SettingsStore::contains(QStringLiteral("scheduledScanEnabled")));
    SettingsStore::setValue(QStringLiteral("scheduledScanEnabled"), true);
    QVERIFY(SettingsStore::value(QStringLiteral("scheduledScanEnabled")).toBool());

    // Reads the file itself rather than asking the store: the value has to be on disk once
    // setValue() has returned.
    QFile file(SettingsStore::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("scheduledScanEnabled=true"));

    SettingsStore::remove(QStringLiteral("scheduledScanEnabled"));
    QVERIFY(!SettingsStore::contains(QStringLiteral("scheduledScanEnabled")));
}

// https is accepted for any named host, http only for this machine, and other schemes not at all,
// even towards loopback.
void TestPlatformBase::acceptableURL_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("https anywhere") << "https://www.virustotal.com/api/v3" << true;
    QTest::newRow("http loopback v4") << "http://127.0.0.1:47811" << true;
    QTest::newRow("http loopback v4 other") << "http://127.3.2.1/" << true;
    QTest::newRow("http loopback v6") << "http://[::1]:8080/x" << true;
    QTest::newRow("http localhost") << "http://localhost:9000" << true;
    QTest::newRow("http remote") << "http://example.com/api" << false;
    // This is a domain name that merely begins like the loopback address; comparing prefixes would
    // let it through.
    QTest::newRow("http lookalike host") << "http://127.0.0.1.example.com/" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("no host") << "https:///path" << false;
    QTest::newRow("garbage") << "not a url" << false;
}

void TestPlatformBase::acceptableURL()
{
    QFETCH(QString, url);
    QFETCH(bool, acceptable);
    QCOMPARE(AppConfig::isAcceptableURL(QUrl(url)), acceptable);
}

void TestPlatformBase::configOverrides()
{
    // The port alone moves every default URL on the local server: with 50123 set, the account,
    // reCAPTCHA and keyword list addresses below all carry it.
    qputenv("VENDRAKE_SERVER_PORT", "50123");
    qputenv("VENDRAKE_VIRUSTOTAL_API_BASE", "http://127.0.0.1:50124/api/v3");
    qputenv("VENDRAKE_KEYWORD_LIST_URL", "http://evil.example.com/list.txt");
    qputenv("VENDRAKE_VIRUSTOTAL_POLL_DELAY_MS", "-5");
    // Must exist before the environment is read, as the refusals are reported during that call.
    ConsoleCapture capture;
    const AppConfig config = AppConfig::fromEnvironment();
    QCOMPARE(config.accountServerPort, quint16(50123));
    QCOMPARE(config.flaskAPIURL, QUrl(QStringLiteral("http://127.0.0.1:50123")));
    QCOMPARE(config.recaptchaScriptURL, QUrl(QStringLiteral("http://127.0.0.1:50123/recaptcha/api.js")));
    QCOMPARE(config.virusTotalAPIBase, QUrl(QStringLiteral("http://127.0.0.1:50124/api/v3")));
    // Plain http to another host is refused: the default stays.
    QCOMPARE(config.threatKeywordListURL, QUrl(QStringLiteral("http://127.0.0.1:50123/threat-keywords.txt")));
    QVERIFY(capture.lines().join('\n').contains(QStringLiteral("Ignoring VENDRAKE_KEYWORD_LIST_URL")));
    QCOMPARE(config.virusTotalPollDelayMs, 3000);
    QVERIFY(capture.lines().join('\n').contains(QStringLiteral("Ignoring VENDRAKE_VIRUSTOTAL_POLL_DELAY_MS")));

    qunsetenv("VENDRAKE_SERVER_PORT");
    qunsetenv("VENDRAKE_VIRUSTOTAL_API_BASE");
    qunsetenv("VENDRAKE_KEYWORD_LIST_URL");
    qunsetenv("VENDRAKE_VIRUSTOTAL_POLL_DELAY_MS");
    // Reads the environment afresh, which shows that nothing of the overrides was kept from the
    // first call.
    QCOMPARE(AppConfig::fromEnvironment().virusTotalAPIBase, QUrl(QStringLiteral("https://www.virustotal.com/api/v3")));
}

void TestPlatformBase::measurementEndpointLists()
{
    // Taken before the overrides are set, to serve as the expected value when a list is refused.
    const AppConfig defaults = AppConfig::fromEnvironment();
    QCOMPARE(defaults.speedTestFileURLs.size(), 3);
    QCOMPARE(defaults.connectionQualityTargets.size(), 4);
    QCOMPARE(defaults.dnsTestNames.size(), 3);
    for (const QUrl& url : defaults.speedTestFileURLs + defaults.connectionQualityTargets)
        QCOMPARE(url.scheme(), QStringLiteral("https"));

    // The space after the comma is deliberate: entries are trimmed before they become URLs.
    qputenv("VENDRAKE_QUALITY_TARGETS", "http://127.0.0.1:50125/a, http://localhost:50126");
    qputenv("VENDRAKE_SPEEDTEST_FILE_URLS", "http://127.0.0.1:50125/file,http://files.example.com/file");
    ConsoleCapture capture;
    const AppConfig config = AppConfig::fromEnvironment();
    QCOMPARE(config.connectionQualityTargets,
        (QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:50125/a")), QUrl(QStringLiteral("http://localhost:50126"))}));
    // One entry in the clear to another host refuses the whole list.
    QCOMPARE(config.speedTestFileURLs, defaults.speedTestFileURLs);
    QVERIFY(capture.lines().join('\n').contains(QStringLiteral("Ignoring VENDRAKE_SPEEDTEST_FILE_URLS")));
    qunsetenv("VENDRAKE_QUALITY_TARGETS");
    qunsetenv("VENDRAKE_SPEEDTEST_FILE_URLS");
}

void TestPlatformBase::scanLimitSetting_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("ignored");
    const qint64 standard = qint64(256) * 1024 * 1024;
    // A null array stands for a variable that is not set at all, which must give the default
    // without a message.
    QTest::newRow("unset") << QByteArray() << standard << false;
    QTest::newRow("bytes") << QByteArray("1048576") << qint64(1048576) << false;
    // Equal to 2 to the power of 33; cut to 32 bits it would be 0.
    QTest::newRow("beyond 32 bits") << QByteArray("8589934592") << qint64(8589934592) << false;
    // Zero is refused like a negative number and does not mean "no limit".
    QTest::newRow("zero") << QByteArray("0") << standard << true;
    QTest::newRow("negative") << QByteArray("-1") << standard << true;
    // The number in front is not used on its own: a trailing letter refuses the whole value.
    QTest::newRow("with a unit") << QByteArray("256M") << standard << true;
}

void TestPlatformBase::scanLimitSetting()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, limit);
    QFETCH(bool, ignored);
    if (!value.isNull())
        qputenv("VENDRAKE_MAX_SCAN_BYTES", value);
    ConsoleCapture capture;
    const AppConfig config = AppConfig::fromEnvironment();
    // Unset before the comparisons, because a failing QCOMPARE returns at once and would leave the
    // variable to the next row.
    qunsetenv("VENDRAKE_MAX_SCAN_BYTES");
    QCOMPARE(config.maxScanBytes, limit);
    QCOMPARE(capture.lines().join('\n').contains(QStringLiteral("Ignoring VENDRAKE_MAX_SCAN_BYTES")), ignored);
}

namespace {
// Carries the expected answer from parent to child. Its presence also tells the child's test that
// it was started on purpose.
const char childExpectsInformation[] = "VENDRAKE_TEST_CHILD_EXPECTS_QT_INFO";
}

// rules goes into QT_LOGGING_RULES; configFile is the text of a rules file, and variable names the
// environment variable that leads Qt to it.
void TestPlatformBase::qtInformationOnlyWhenTheUserAsks_data()
{
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<QByteArray>("configFile");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<bool>("shown");

    QTest::newRow("no rules of the user's") << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("rules about something else") << QByteArray("qt.qpa.*.debug=true") << QByteArray() << QByteArray() << false;
    QTest::newRow("QT_LOGGING_RULES") << QByteArray("qt.webenginecontext.info=true") << QByteArray() << QByteArray() << true;
    QTest::newRow("QT_LOGGING_CONF") << QByteArray() << QByteArray("[Rules]\nqt.*.info=true\n") << QByteArray("QT_LOGGING_CONF")
                                     << true;
    QTest::newRow("qtlogging.ini in a configuration folder") << QByteArray() << QByteArray("[Rules]\nqt.webenginecontext.info=true\n")
                                              << QByteArray("XDG_CONFIG_DIRS") << true;
}

// The logging rules are read when the application object is made: each case runs in a process
// of its own, with the user's settings in place from its start.
void TestPlatformBase::qtInformationOnlyWhenTheUserAsks()
{
    QFETCH(QByteArray, rules);
    QFETCH(QByteArray, configFile);
    QFETCH(QByteArray, variable);
    QFETCH(bool, shown);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Rules inherited from whoever runs the tests would decide the outcome in place of the row's
    // own.
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.remove(QStringLiteral("QT_LOGGING_CONF"));
    environment.insert(QString::fromLatin1(childExpectsInformation), shown ? QStringLiteral("shown") : QStringLiteral("hidden"));
    if (!rules.isEmpty())
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(rules));
    QTemporaryDir folder;
    if (!configFile.isEmpty()) {
        // A file of its own, or the one in a configuration folder of the user's.
        const QString path = variable == "QT_LOGGING_CONF" ? folder.filePath(QStringLiteral("rules.ini"))
                                                            : folder.filePath(QStringLiteral("QtProject/qtlogging.ini"));
        writeTestFile(path, configFile);
        // QT_LOGGING_CONF names the file itself, whereas XDG_CONFIG_DIRS names the folder in which
        // Qt looks for QtProject/qtlogging.ini.
        environment.insert(QString::fromLatin1(variable), variable == "QT_LOGGING_CONF" ? path : folder.path());
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Given a slot's name, Qt Test runs that slot alone.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childReportsQtInformation")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // The exit code is 0 for a skipped test as well, so only the PASS line proves that the child
    // made its checks.
    QVERIFY2(output.contains("PASS   : TestPlatformBase::childReportsQtInformation()"), output.constData());
}

void TestPlatformBase::childReportsQtInformation()
{
    const QString expected = qEnvironmentVariable(childExpectsInformation);
    // In an ordinary run of the whole class the variable is missing, and there is nothing to
    // compare with.
    if (expected.isEmpty())
        QSKIP("runs in the processes of qtInformationOnlyWhenTheUserAsks only");
    // Qt leaves information messages on by default, so the rows expecting them hidden depend on
    // this call, and the others on its giving way to the user's rules.
    quietToolkitInformation();
    const QLoggingCategory engine("qt.webenginecontext");
    QCOMPARE(engine.isInfoEnabled(), expected == QLatin1String("shown"));
    // Warnings must stay on in every row, whether or not information is hidden.
    QVERIFY(engine.isWarningEnabled());
    // The app's own categories are not Qt's.
    QVERIFY(QLoggingCategory("vendrake.scan").isInfoEnabled());
}

// The .moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
VENDRAKE_TEST_MAIN_CORE(TestPlatformBase)
#include "tst_platformbase.moc"
