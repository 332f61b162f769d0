// The VirusTotal page and its key setup sheet on a private session bus with an unlocked
// keyring of its own: what the sheet saves is checked the way another client (secret-tool)
// sees it. One case runs again without any keyring (tst_virustotalview_nokeyring).
#include "ScreenHarness.h"

#include "ManualTimeSource.h"
#include "checks/model/VirusTotalKeyStore.h"
#include "checks/model/VirusTotalScannerViewModel.h"
#include "platform/Console.h"
#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"
#include "components/AppPalette.h"

#include <QFile>
#include <QProcess>
#include <QPointer>
#include <QQuickWindow>
#include <QTemporaryFile>
#include <QtTest>

#include <unistd.h>

#include <memory>
#include <optional>

namespace {

// Names the settings entry that init clears and the service that keyInKeyring looks up, so it has
// to match what VirusTotalKeyStore uses: with another name the keyring checks would find nothing.
const QString itemName = QStringLiteral("virustotal_api_key");

// The page as the outside-scanners hub presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.checks
    import VendrakeTessaly.components
    Item {
        property alias showing: virusTotalSheet.presented
        Sheet {
            id: virusTotalSheet
            objectName: "virusTotalSheet"
            minimumWidth: 500
            minimumHeight: 600
            content: Component { VirusTotalScannerView {} }
        }
    }
)";

// What another program finds in the keyring under the item's service.
std::optional<QByteArray> keyInKeyring()
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"), itemName});
    tool.closeWriteChannel();
    tool.waitForFinished(10'000);
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

// Everything the process writes to its standard output and error while it lives, whoever
// writes it (Qt's messages, a library's warnings, the console).
class StandardStreams {
public:
    // Points the output and error descriptors at the temporary file and keeps duplicates of the
    // old ones. The flush comes first, because text still in the stdio buffers would otherwise
    // land in the file although it was written before the capture began. Working on descriptors
    // rather than on stdout and stderr also catches writers that bypass stdio.
    StandardStreams()
    {
        m_file.open();
        std::fflush(stdout);
        std::fflush(stderr);
        m_out = ::dup(STDOUT_FILENO);
        m_err = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    // Runs also when a failed check returns early from the test, so later messages reach the real
    // streams again.
    ~StandardStreams() { restore(); }
    // Ends the capture: what is still buffered is flushed into the file before it is read, and
    // text written afterwards goes to the real streams.
    QByteArray written()
    {
        restore();
        // A second QFile starts at position 0, whereas the offset behind m_file is shared with the
        // redirected descriptors and stands at the end of what they wrote.
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

private:
    void restore()
    {
        // A negative m_out means the streams are already restored, which makes the destructor's
        // call after written() do nothing.
        if (m_out < 0)
            return;
        // Flushed while the descriptors still point at the file; a later flush would send captured
        // text to the real streams and leave it out of the result.
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_out, STDOUT_FILENO);
        ::dup2(m_err, STDERR_FILENO);
        ::close(m_out);
        ::close(m_err);
        m_out = m_err = -1;
    }
    QTemporaryFile m_file;
    int m_out = -1;
    int m_err = -1;
};

QString colourOf(QQuickItem* item)
{
    return item->property("color").value<QColor>().name(QColor::HexArgb);
}

} // namespace

// Drives the page and its key sheet through clicks and entered text, with a VirusTotalKeyStore on
// the keyring and a hand-moved clock behind them. A case stores what it needs through m_keys,
// opens the page with openPage, may open the sheet with openSetup, and then compares what is shown
// with what keyInKeyring finds. The order matters: the page reads the key when it opens, and
// openSetup needs the m_page that openPage sets. The harness is a local of the case, so it is gone
// before cleanup drops the key store it was handed.
class TestVirusTotalView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pageShowsTheKeyStatus_data();
    void pageShowsTheKeyStatus();
    void scanShowsTheFixedResultAfterTheWait();
    void saveStoresTheKeyExactlyAndUnlocksThePage_data();
    void saveStoresTheKeyExactlyAndUnlocksThePage();
    void reopenedSheetUpdatesTheKeyAndCancelChangesNothing();
    void deleteLocksThePageAndKeepsItsState();
    void deleteOfAKeyRemovedElsewhereSucceeds();
    void keyThatCannotWorkIsRefused_data();
    void keyThatCannotWorkIsRefused();
    void keyNeverReachesTheStreamsOrAFile();
    void noKeyringKeepsTheSheetOpen();

private:
    QQuickWindow* openPage(ScreenHarness& harness);
    QQuickWindow* openSetup(const char* button);
    QString textIn(QObject* scope, const char* objectName) const;
    bool shownIn(QObject* scope, const char* objectName) const;
    // Puts the text into the key field as a paste would.
    void pasteKey(const QString& key);

    std::unique_ptr<VirusTotalKeyStore> m_keys;
    std::unique_ptr<ManualTimeSource> m_time;
    QPointer<QQuickWindow> m_page;
    // Turns null by itself when the sheet's window is destroyed, which is how the cases tell that
    // the sheet has closed.
    QPointer<QQuickWindow> m_setup;
    VirusTotalScannerViewModel* m_model = nullptr;
};

void TestVirusTotalView::init()
{
    // Asks first whether a keyring answers, because noKeyringKeepsTheSheetOpen also runs without
    // one and would otherwise fail here before it began.
    if (keyring().read(itemName).status != SecretStore::Status::failed)
        QVERIFY(keyring().remove(itemName) != SecretStore::Status::failed);
    SettingsStore::remove(itemName);
    m_keys = std::make_unique<VirusTotalKeyStore>(keyring());
    m_time = std::make_unique<ManualTimeSource>();
    m_page = m_setup = nullptr;
    m_model = nullptr;
}

void TestVirusTotalView::cleanup()
{
    // QtTest calls this after the case has returned and its local harness is destroyed, so the
    // page goes before the store it reads.
    m_keys.reset();
}

// Hands over the store and the clock before the sheet is presented, so that both are in place when
// the page comes up. Gives null when the window, the page or its model is missing, so one QVERIFY
// on the result covers all three.
QQuickWindow* TestVirusTotalView::openPage(ScreenHarness& harness)
{
    harness.services().provide(*m_keys);
    harness.services().provide<TimeSource>(*m_time);
    m_page = harness.presentSheet(presenter, "showing", QStringLiteral("virusTotalSheet"));
    if (!m_page)
        return nullptr;
    QQuickItem* screen = ScreenHarness::itemIn(m_page, QStringLiteral("virusTotalScannerView"));
    m_model = screen ? qobject_cast<VirusTotalScannerViewModel*>(screen->property("viewModel").value<QObject*>()) : nullptr;
    return m_model ? m_page : nullptr;
}

// Clicks the named button, finds the sheet's window, waits until it is exposed and checks that the
// key view is inside. The cases pass addKeyButton when the page is locked and keyButton when a key
// exists; both lead to the same apiSetupSheet. Without the wait, input could be sent to a window
// that is not yet on screen.
QQuickWindow* TestVirusTotalView::openSetup(const char* button)
{
    if (!ScreenHarness::click(ScreenHarness::itemIn(m_page, QString::fromLatin1(button))))
        return nullptr;
    m_setup = ScreenHarness::windowOf(
        ScreenHarness::itemIn(m_page, QStringLiteral("virusTotalScannerView"))->findChild<QObject*>(QStringLiteral("apiSetupSheet")));
    if (!m_setup || !QTest::qWaitForWindowExposed(m_setup))
        return nullptr;
    return ScreenHarness::itemIn(m_setup, QStringLiteral("apiKeySetupView")) ? m_setup : nullptr;
}

QString TestVirusTotalView::textIn(QObject* scope, const char* objectName) const
{
    QQuickItem* item = ScreenHarness::itemIn(scope, QString::fromLatin1(objectName));
    // A missing or hidden item gives a marker that none of the expected texts equals, so a label
    // that is filled in but not visible does not pass.
    return item && item->isVisible() ? item->property("text").toString() : QStringLiteral("<not shown>");
}

bool TestVirusTotalView::shownIn(QObject* scope, const char* objectName) const
{
    QQuickItem* item = ScreenHarness::itemIn(scope, QString::fromLatin1(objectName));
    // isVisible also takes the parents into account, so an item inside a hidden card counts as not
    // shown; false likewise covers an item that does not exist.
    return item && item->isVisible();
}

void TestVirusTotalView::pasteKey(const QString& key)
{
    QQuickItem* field = ScreenHarness::itemIn(m_setup, QStringLiteral("keyField"));
    QVERIFY(field);
    // The field's own methods are called because some keys contain a line feed, tab or NUL, which
    // key events may not bring in as plain text. Clearing first makes the second paste of a case
    // replace the first.
    QMetaObject::invokeMethod(field, "clear");
    QMetaObject::invokeMethod(field, "insert", Q_ARG(int, 0), Q_ARG(QString, key));
}

void TestVirusTotalView::pageShowsTheKeyStatus_data()
{
    QTest::addColumn<QVariant>("stored"); // a text, or invalid for none
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("button");
    QTest::newRow("no key") << QVariant() << "API Not Connected" << "Add API";
    QTest::newRow("a key") << QVariant("sk-stored-1") << "API Connected" << "Update";
    // Any text counts as a key, however unlikely.
    QTest::newRow("a single blank") << QVariant(" ") << "API Connected" << "Update";
}

void TestVirusTotalView::pageShowsTheKeyStatus()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, status);
    QFETCH(QString, button);
    if (stored.isValid())
        QVERIFY(m_keys->storeKey(stored.toString()));
    ScreenHarness harness;
    QVERIFY(openPage(harness));

    const bool hasKey = stored.isValid();
    QCOMPARE(textIn(m_page, "keyStatus"), status);
    QCOMPARE(textIn(m_page, "keyButton"), button);
    QCOMPARE(colourOf(ScreenHarness::itemIn(m_page, QStringLiteral("keyStatusIcon"))),
             (hasKey ? AppPalette::successGreen() : AppPalette::dangerRed()).name(QColor::HexArgb));
    QCOMPARE(shownIn(m_page, "scanForm"), hasKey);
    QCOMPARE(shownIn(m_page, "lockedCard"), !hasKey);
    QVERIFY(!shownIn(m_page, "resultCard"));

    // The page read the store once: a change behind its back shows at the next opening only.
    if (hasKey)
        QVERIFY(m_keys->removeKey());
    else
        QVERIFY(m_keys->storeKey(QStringLiteral("sk-later")));
    // With sk-stored-1 removed behind the page the label still reads API Connected, and with
    // sk-later added to an empty keyring it still reads API Not Connected.
    QCOMPARE(textIn(m_page, "keyStatus"), status);
}

void TestVirusTotalView::scanShowsTheFixedResultAfterTheWait()
{
    QVERIFY(m_keys->storeKey(QStringLiteral("sk-scan")));
    ScreenHarness harness;
    QVERIFY(openPage(harness));
    QQuickItem* button = ScreenHarness::itemIn(m_page, QStringLiteral("scanButton"));
    QVERIFY(!button->isEnabled());
    // Two blanks are enough to enable the button: the field only has to be non-empty, and its text
    // is not trimmed.
    QVERIFY(harness.type(QStringLiteral("fileField"), QStringLiteral("  ")));
    QVERIFY(button->isEnabled());

    for (int scan = 0; scan < 2; ++scan) {
        QVERIFY(ScreenHarness::click(button));
        QVERIFY(m_model->isScanning());
        QVERIFY(!button->isEnabled());
        QVERIFY(ScreenHarness::itemIn(button, QStringLiteral("scanBusy"))->isVisible());
        // A result already shown stays while the next scan runs.
        QCOMPARE(shownIn(m_page, "resultCard"), scan > 0);
        // Moved by hand, the clock needs no real waiting and hits the edge exactly: at scanDelayMs
        // - 1 the scan still runs, one millisecond later it is over.
        m_time->advance(VirusTotalScannerViewModel::scanDelayMs - 1);
        QVERIFY(m_model->isScanning());
        m_time->advance(1);
        QVERIFY(!m_model->isScanning());
        QVERIFY(button->isEnabled());
        QCOMPARE(textIn(m_page, "scanResultText"),
                 QStringLiteral("✅ File scanned successfully\n\nDetections: 0/72\nStatus: Clean\nAPI: VirusTotal"));
    }
    QCOMPARE(ScreenHarness::itemIn(m_page, QStringLiteral("fileField"))->property("text").toString(), QStringLiteral("  "));
}

void TestVirusTotalView::saveStoresTheKeyExactlyAndUnlocksThePage_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    // This row and the next fail if blanks are trimmed anywhere between the field and the keyring;
    // the single blank would become empty and could not be saved.
    QTest::newRow("leading and trailing blanks") << QStringLiteral("  sk-blank ");
    QTest::newRow("a single blank") << QStringLiteral(" ");
}

void TestVirusTotalView::saveStoresTheKeyExactlyAndUnlocksThePage()
{
    QFETCH(QString, key);
    ScreenHarness harness;
    QVERIFY(openPage(harness));
    QVERIFY(openSetup("addKeyButton"));
    QQuickItem* field = ScreenHarness::itemIn(m_setup, QStringLiteral("keyField"));
    QCOMPARE(field->property("echoMode").toInt(), 2); // TextInput.Password
    QCOMPARE(field->property("text").toString(), QString());
    QVERIFY(!shownIn(m_setup, "deleteButton"));
    QVERIFY(!ScreenHarness::itemIn(m_setup, QStringLiteral("saveButton"))->isEnabled());

    QVERIFY(harness.type(QStringLiteral("keyField"), key));
    QVERIFY(ScreenHarness::itemIn(m_setup, QStringLiteral("saveButton"))->isEnabled());
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("saveButton"))));
    // Closing may take some turns of the event loop, so the check is retried until the window is
    // destroyed and m_setup becomes null.
    QTRY_VERIFY(!m_setup);

    QCOMPARE(keyInKeyring(), std::optional<QByteArray>(key.toUtf8()));
    QCOMPARE(textIn(m_page, "keyStatus"), QStringLiteral("API Connected"));
    QVERIFY(shownIn(m_page, "scanForm"));
    QVERIFY(!shownIn(m_page, "lockedCard"));
}

void TestVirusTotalView::reopenedSheetUpdatesTheKeyAndCancelChangesNothing()
{
    QVERIFY(m_keys->storeKey(QStringLiteral("sk-first")));
    ScreenHarness harness;
    QVERIFY(openPage(harness));

    // The stored key is never put on screen: each opening starts empty, with Delete.
    QVERIFY(openSetup("keyButton"));
    QCOMPARE(ScreenHarness::itemIn(m_setup, QStringLiteral("keyField"))->property("text").toString(), QString());
    QVERIFY(shownIn(m_setup, "deleteButton"));
    QVERIFY(harness.type(QStringLiteral("keyField"), QStringLiteral("sk-not-wanted")));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("cancelButton"))));
    QTRY_VERIFY(!m_setup);
    QCOMPARE(keyInKeyring(), std::optional<QByteArray>("sk-first"));
    QCOMPARE(textIn(m_page, "keyStatus"), QStringLiteral("API Connected"));

    QVERIFY(openSetup("keyButton"));
    QCOMPARE(ScreenHarness::itemIn(m_setup, QStringLiteral("keyField"))->property("text").toString(), QString());
    QVERIFY(harness.type(QStringLiteral("keyField"), QStringLiteral("sk-second")));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("saveButton"))));
    QTRY_VERIFY(!m_setup);
    QCOMPARE(keyInKeyring(), std::optional<QByteArray>("sk-second"));
    // m_keys is the store the page works with, so its answer shows that a save through the sheet
    // replaces the key it gave before.
    QCOMPARE(m_keys->readKey(), std::optional<QString>(QStringLiteral("sk-second")));
}

void TestVirusTotalView::deleteLocksThePageAndKeepsItsState()
{
    QVERIFY(m_keys->storeKey(QStringLiteral("sk-delete-me")));
    ScreenHarness harness;
    QVERIFY(openPage(harness));
    QVERIFY(harness.type(QStringLiteral("fileField"), QStringLiteral("44d88612fea8a8f36de82e1278abb02f")));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_page, QStringLiteral("scanButton"))));
    // Advancing by the whole delay at once finishes the scan, so there is a result for the
    // deletion to hide.
    m_time->advance(VirusTotalScannerViewModel::scanDelayMs);
    QVERIFY(shownIn(m_page, "resultCard"));

    QVERIFY(openSetup("keyButton"));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("deleteButton"))));
    QTRY_VERIFY(!m_setup);
    QCOMPARE(keyInKeyring(), std::nullopt);
    QCOMPARE(textIn(m_page, "keyStatus"), QStringLiteral("API Not Connected"));
    QVERIFY(shownIn(m_page, "lockedCard"));
    QVERIFY(!shownIn(m_page, "scanForm"));
    QVERIFY(!shownIn(m_page, "resultCard"));

    // A new key on the same open page brings the form back as it was.
    QVERIFY(openSetup("addKeyButton"));
    QVERIFY(!shownIn(m_setup, "deleteButton"));
    QVERIFY(harness.type(QStringLiteral("keyField"), QStringLiteral("sk-again")));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("saveButton"))));
    QTRY_VERIFY(!m_setup);
    QCOMPARE(ScreenHarness::itemIn(m_page, QStringLiteral("fileField"))->property("text").toString(),
             QStringLiteral("44d88612fea8a8f36de82e1278abb02f"));
    QVERIFY(shownIn(m_page, "resultCard"));
}

void TestVirusTotalView::deleteOfAKeyRemovedElsewhereSucceeds()
{
    QVERIFY(m_keys->storeKey(QStringLiteral("sk-gone")));
    ScreenHarness harness;
    QVERIFY(openPage(harness));
    QVERIFY(openSetup("keyButton"));
    // Removed past m_keys, after the sheet has opened with its Delete button, so neither the page
    // nor the store is told. The ok status proves that an item was there to remove.
    QCOMPARE(keyring().remove(itemName), SecretStore::Status::ok);
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("deleteButton"))));
    QTRY_VERIFY(!m_setup);
    QCOMPARE(textIn(m_page, "keyStatus"), QStringLiteral("API Not Connected"));
}

void TestVirusTotalView::keyThatCannotWorkIsRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("said"); // what the error text names as refused
    // A key pasted with the line after it would add a header line of its own to a request.
    const QString control = QStringLiteral("control character");
    QTest::newRow("line feed") << QStringLiteral("sk-abc\nX-Injected: 1") << control;
    QTest::newRow("carriage return") << QStringLiteral("sk-abc\r") << control;
    QTest::newRow("tab") << QStringLiteral("sk\tabc") << control;
    // Put together from parts with an explicit QChar(0), giving 10 characters with the NUL as the
    // seventh.
    QTest::newRow("NUL") << QStringLiteral("sk-abc") + QChar(0) + QStringLiteral("def") << control;
    // Pasted along from a document or a web page, these make a key that never works.
    QTest::newRow("line separator") << QStringLiteral("sk-abc\u2028") << QStringLiteral("line or paragraph separator");
    const QString invisible = QStringLiteral("invisible formatting character");
    QTest::newRow("zero-width space") << QStringLiteral("sk-\u200babc") << invisible;
    QTest::newRow("right-to-left override") << QStringLiteral("\u202esk-abc") << invisible;
    QTest::newRow("257 characters") << QString(257, QLatin1Char('k')) << QStringLiteral("longer than 256 characters");
}

void TestVirusTotalView::keyThatCannotWorkIsRefused()
{
    QFETCH(QString, key);
    QFETCH(QString, said);
    QVERIFY(m_keys->storeKey(QStringLiteral("sk-kept")));
    ScreenHarness harness;
    QVERIFY(openPage(harness));
    QVERIFY(openSetup("keyButton"));
    pasteKey(key);
    // Confirms that the field took the text unchanged, so the refusal that follows comes from
    // saving and not from the field having filtered the key.
    QCOMPARE(ScreenHarness::itemIn(m_setup, QStringLiteral("keyField"))->property("text").toString(), key);
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("saveButton"))));

    QVERIFY(m_setup->isVisible());
    QVERIFY2(textIn(m_setup, "errorText").contains(said), qPrintable(textIn(m_setup, "errorText")));
    // The refused text stays in the field, ready to be corrected, while the key stored before
    // stays in force.
    QCOMPARE(ScreenHarness::itemIn(m_setup, QStringLiteral("keyField"))->property("text").toString(), key);
    QCOMPARE(keyInKeyring(), std::optional<QByteArray>("sk-kept"));
    QCOMPARE(textIn(m_page, "keyStatus"), QStringLiteral("API Connected"));

    // A clean key then goes through, and the error goes with the sheet.
    pasteKey(QStringLiteral("sk-clean"));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("saveButton"))));
    QTRY_VERIFY(!m_setup);
    QCOMPARE(keyInKeyring(), std::optional<QByteArray>("sk-clean"));
}

void TestVirusTotalView::keyNeverReachesTheStreamsOrAFile()
{
    const QString key = QStringLiteral("sk-secret-7c41d9e0b2");
    // The trailing line feed makes this key unusable. The file search at the end leaves it out, so
    // that a copy of the readable part alone is found too.
    const QString refused = QStringLiteral("sk-refused-3f9a\n");
    QByteArray written;
    QStringList lines;
    {
        // Nested so that the harness goes first while both captures are still running: anything
        // said while the page is torn down is recorded as well.
        StandardStreams streams;
        ConsoleCapture capture;
        {
            ScreenHarness harness;
            QVERIFY(openPage(harness));
            QVERIFY(openSetup("addKeyButton"));
            pasteKey(refused);
            QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("saveButton"))));
            QVERIFY(!textIn(m_setup, "errorText").contains(QStringLiteral("sk-refused")));
            pasteKey(key);
            QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("saveButton"))));
            QTRY_VERIFY(!m_setup);
            QVERIFY(openSetup("keyButton"));
            QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("deleteButton"))));
            QTRY_VERIFY(!m_setup);
        }
        lines = capture.lines();
        written = streams.written();
    }
    // Done after the streams are restored, so that a failure report reaches the real output and
    // not the capture file.
    QVERIFY2(!written.contains("sk-secret") && !written.contains("sk-refused"), written.constData());
    // Both keys start with sk-, so this also catches a console line that holds just the beginning
    // of either one.
    QCOMPARE(lines.filter(QStringLiteral("sk-")), QStringList());
    QCOMPARE(filesContaining("sk-secret-7c41d9e0b2"), QStringList());
    QCOMPARE(filesContaining("sk-refused-3f9a"), QStringList());
}

// Covers both ways of running: with VENDRAKE_EXPECT_NO_KEYRING set, a keyring that answers fails
// the case; without it, the same answer skips the case. If no keyring answers, the case goes on
// either way.
void TestVirusTotalView::noKeyringKeepsTheSheetOpen()
{
    // Where no keyring is meant to answer, one that does is a broken set-up, not a pass.
    if (qEnvironmentVariableIsSet("VENDRAKE_EXPECT_NO_KEYRING"))
        QCOMPARE(keyring().read(itemName).status, SecretStore::Status::failed);
    else if (keyring().read(itemName).status != SecretStore::Status::failed)
        QSKIP("a keyring answers here: this case runs as tst_virustotalview_nokeyring");
    ScreenHarness harness;
    QVERIFY(openPage(harness));
    QCOMPARE(textIn(m_page, "keyStatus"), QStringLiteral("API Not Connected"));
    QVERIFY(openSetup("addKeyButton"));
    QVERIFY(harness.type(QStringLiteral("keyField"), QStringLiteral("sk-nowhere-2b7e")));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("saveButton"))));

    // Not closed as if saved: the text stays for another try, and the page stays locked.
    QVERIFY(m_setup->isVisible());
    QVERIFY(textIn(m_setup, "errorText").contains(QStringLiteral("keyring")));
    QCOMPARE(ScreenHarness::itemIn(m_setup, QStringLiteral("keyField"))->property("text").toString(),
             QStringLiteral("sk-nowhere-2b7e"));
    QCOMPARE(textIn(m_page, "keyStatus"), QStringLiteral("API Not Connected"));
    // Nor kept anywhere else instead.
    QCOMPARE(filesContaining("sk-nowhere-2b7e"), QStringList());
    QVERIFY(!SettingsStore::contains(itemName));

    // Cancel still has to close the sheet after a failed save, so the user is not held in it.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_setup, QStringLiteral("cancelButton"))));
    QTRY_VERIFY(!m_setup);
}

VENDRAKE_TEST_MAIN_GUI(TestVirusTotalView)
#include "tst_virustotalview.moc"
