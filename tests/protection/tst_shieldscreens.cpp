/*
 * Exercises the shields overview and its detail sheets by clicking through them while two monitors
 * run on a manual clock, temporary folders and a network path that reports nothing. The accessors
 * network() and shield() create each monitor on first use, and both the screens and the tests go
 * through them, so they share the same objects. A test therefore stores its settings first, then
 * opens the overview, fills a log if it needs one, opens a detail sheet and compares texts found
 * by object name. The harness is local to each test, while the monitors belong to the test class
 * and are torn down in cleanup().
 */
#include "MainLoop.h"
#include "ManualTimeSource.h"
#include "ScreenHarness.h"

#include "platform/Console.h"
#include "platform/NetworkPath.h"
#include "platform/SettingsStore.h"
#include "platform/UserNotifications.h"
#include "protection/model/NetworkMonitor.h"
#include "protection/model/RansomwareShield.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace {

// The overview as the tools menu presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.protection
    import VendrakeTessaly.components
    Item {
        property alias showing: shieldsSheet.presented
        Sheet {
            id: shieldsSheet
            objectName: "shieldsSheet"
            minimumWidth: 600
            minimumHeight: 750
            content: Component { AdvancedRealtimeShieldsView {} }
        }
    }
)";

// The tests read and write these two names directly in the settings store, so they must stay equal
// to the names the monitors use; otherwise a stored "on" would not reach the monitor.
const QString kNetworkKey = QStringLiteral("networkMonitorEnabled");
const QString kRansomwareKey = QStringLiteral("ransomwareShieldEnabled");

// The machine's network path as seen from a machine that never reports one: the screens only
// need the monitor to start and stop.
class SilentPath final : public NetworkPath {
public:
    // An empty snapshot is enough because the tests feed connections in through recordConnection()
    // rather than through the path.
    NetworkPathSnapshot current() const override { return {}; }
    void start() override {}
    void cancel() override {}
};

} // namespace

// Qt Test runs all the slots on one object of this class, so whatever a test leaves in the members
// is still there for the next one unless init() or cleanup() replaces it.
class TestShieldScreens : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstOpeningMakesBothMonitors();
    // Qt Test pairs a slot with the one of the same name ending in "_data" and runs it once per
    // row, with init() and cleanup() around each row.
    void activeShieldsCount_data();
    void activeShieldsCount();
    void aiSwitchLastsWhileTheOverviewIsOpen();
    void detailSwitchDrivesTheMonitorAndTheCard_data();
    void detailSwitchDrivesTheMonitorAndTheCard();
    void recentLogShowsFiveAndCountsTheRest_data();
    void recentLogShowsFiveAndCountsTheRest();
    void clearEmptiesTheLogAndKeepsTheCounter_data();
    void clearEmptiesTheLogAndKeepsTheCounter();

private:
    // These create the monitor if it does not exist yet, so a test that wants to know whether a
    // screen created it has to look at the member instead.
    NetworkMonitor& network();
    RansomwareShield& shield();
    // Opens the overview with the monitors made on first request.
    QQuickWindow* openOverview(ScreenHarness& harness);
    // Presses the card on the overview and waits for its sheet.
    QQuickWindow* openDetail(const char* card, const char* sheetName);
    // "network": n log entries; "ransomware": n findings (the shield keeps the newest 50).
    void fill(const QString& which, int entries);

    // Gives "<not shown>" for an item that is missing or hidden, which keeps that case apart from
    // a visible item with an empty text.
    static QString textIn(QObject* scope, const char* objectName);
    static bool shownIn(QObject* scope, const char* objectName);

    // Members are destroyed in reverse order, so the monitors, which are constructed with
    // references to the notifications and the clock, have to stay declared after them.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ManualTimeSource> m_time;
    std::unique_ptr<UserNotifications> m_notifications;
    std::unique_ptr<NetworkMonitor> m_network;
    std::unique_ptr<RansomwareShield> m_shield;
    // Becomes null by itself when the window is destroyed, which is how the tests notice that the
    // overview has closed.
    QPointer<QQuickWindow> m_overview;
};

void TestShieldScreens::init()
{
    // Stored settings outlast a single test, so both are removed here; a test then starts as on a
    // machine where neither switch was ever touched.
    SettingsStore::remove(kNetworkKey);
    SettingsStore::remove(kRansomwareKey);
    m_root = std::make_unique<QTemporaryDir>();
    // The same four names are listed in shield(). The folders are made here so that they exist
    // before the shield is handed their paths.
    for (const char* name : {"Documents", "Desktop", "Downloads", "Pictures"})
        QVERIFY(QDir().mkpath(m_root->filePath(QLatin1String(name))));
    m_time = std::make_unique<ManualTimeSource>();
    m_notifications = std::make_unique<UserNotifications>(m_root->filePath(QStringLiteral("reminders.json")));
    m_overview = nullptr;
}

void TestShieldScreens::cleanup()
{
    // The order matters: the pool is drained first, so anything its work queued for the main
    // thread is already waiting when the queued blocks run, and the monitors still exist at that
    // point.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(runQueuedBlocks());
    // The monitors go before the notifications they were given by reference. The clock and the
    // folder stay until the next init() replaces them.
    m_shield.reset();
    m_network.reset();
    m_notifications.reset();
}

NetworkMonitor& TestShieldScreens::network()
{
    // The last argument always picks the lower bound of the range it is given, so that choice is
    // the same in every run.
    if (!m_network)
        m_network = std::make_unique<NetworkMonitor>(
            *m_notifications, *m_time, [] { return std::make_unique<SilentPath>(); },
            [](qint64 lowest, qint64) { return lowest; });
    return *m_network;
}

RansomwareShield& TestShieldScreens::shield()
{
    // The list has to include Documents, because that is where fill() puts the files the shield is
    // meant to find.
    if (!m_shield) {
        QStringList folders;
        for (const char* name : {"Documents", "Desktop", "Downloads", "Pictures"})
            folders << m_root->filePath(QLatin1String(name));
        m_shield = std::make_unique<RansomwareShield>(*m_notifications, *m_time, folders);
    }
    return *m_shield;
}

QQuickWindow* TestShieldScreens::openOverview(ScreenHarness& harness)
{
    // The explicit reference return types are needed: without them the lambdas would return by
    // value and try to copy the monitor. Both must be registered before the sheet is presented,
    // since the screen asks for them while it loads.
    harness.services().provide<NetworkMonitor>([this]() -> NetworkMonitor& { return network(); });
    harness.services().provide<RansomwareShield>([this]() -> RansomwareShield& { return shield(); });
    m_overview = harness.presentSheet(presenter, "showing", QStringLiteral("shieldsSheet"));
    return m_overview;
}

QQuickWindow* TestShieldScreens::openDetail(const char* card, const char* sheetName)
{
    // A failed click, a missing sheet and a window that is not exposed in time all end as null, so
    // callers check a single result.
    if (!ScreenHarness::click(ScreenHarness::itemIn(m_overview, QString::fromLatin1(card))))
        return nullptr;
    QQuickWindow* sheet = ScreenHarness::windowOf(m_overview->findChild<QObject*>(QString::fromLatin1(sheetName)));
    return sheet && QTest::qWaitForWindowExposed(sheet) ? sheet : nullptr;
}

void TestShieldScreens::fill(const QString& which, int entries)
{
    // Even entries are marked suspicious: with 7 entries those are 2, 4 and 6, so three in all.
    // With 0 entries the loop does nothing and the log stays empty.
    if (which == QLatin1String("network")) {
        // The newest comes first: the last recorded is the one with markup in its name.
        for (int i = 1; i <= entries; ++i)
            network().recordConnection(i == entries ? QStringLiteral("<b>bold</b>.example:4444")
                                                    : QStringLiteral("host%1.example:443").arg(i),
                                       QStringLiteral("Outbound"), i % 2 == 0);
        // Runs whatever is still queued for the main thread, so that the log has settled before a
        // detail sheet reads it.
        QVERIFY(runQueuedBlocks());
        return;
    }
    // Each file leads to one finding, so 6 files give 6 log entries, while 60 files fill the log
    // to its limit of 50.
    const QString documents = m_root->filePath(QStringLiteral("Documents"));
    for (int i = 1; i <= entries; ++i)
        writeTestFile(documents + QStringLiteral("/report%1.docx.locked").arg(i));
    // The spy is connected before the check starts so that the finishing signal cannot be missed.
    // The check works while the shield is switched off, which is the state the log tests run in.
    QSignalSpy polled(&shield(), &RansomwareShield::pollFinished);
    shield().checkAllDirectories();
    QTRY_COMPARE_WITH_TIMEOUT(polled.size(), 1, 60000);
}

QString TestShieldScreens::textIn(QObject* scope, const char* objectName)
{
    // Visibility here includes the parents: an item inside a hidden card also counts as not shown.
    QQuickItem* item = ScreenHarness::itemIn(scope, QString::fromLatin1(objectName));
    return item && item->isVisible() ? item->property("text").toString() : QStringLiteral("<not shown>");
}

bool TestShieldScreens::shownIn(QObject* scope, const char* objectName)
{
    QQuickItem* item = ScreenHarness::itemIn(scope, QString::fromLatin1(objectName));
    return item && item->isVisible();
}

void TestShieldScreens::firstOpeningMakesBothMonitors()
{
    ScreenHarness harness;
    // Stored before the overview opens because the monitor is created during the opening and takes
    // its state from the setting then. The console capture likewise has to be in place before
    // that, or the "ACTIVE" line would be missed.
    SettingsStore::setValue(kNetworkKey, true);
    ConsoleCapture console;
    QVERIFY(openOverview(harness));
    // Looks at the members rather than calling network() and shield(), which would create the
    // monitors themselves and make this check pass regardless of the screen.
    QVERIFY(m_network && m_shield);
    // A stored "on" takes effect from the first opening.
    QVERIFY(m_network->isEnabled());
    QVERIFY(console.contains(QStringLiteral("📡 [NetworkMonitor] Monitor ACTIVE")));
    QVERIFY(!m_shield->isEnabled() && !m_shield->isMonitoring());

    // The AI shield, which is on by default, plus the network monitor make 2; the ransomware
    // shield has no stored value and stays off.
    QCOMPARE(textIn(m_overview, "activeShieldsCount"), QStringLiteral("2"));
    QCOMPARE(textIn(m_overview, "tessalyAICardStatus"), QStringLiteral("ON"));
    QCOMPARE(textIn(m_overview, "networkCardStatus"), QStringLiteral("ON"));
    QCOMPARE(textIn(m_overview, "ransomwareCardStatus"), QStringLiteral("OFF"));
    const QColor offDot = ScreenHarness::itemIn(m_overview, QStringLiteral("ransomwareCardDot"))->property("color").value<QColor>();
    // The alpha is compared with a tolerance because a colour stores its channels as integers and
    // 0.5 does not come back exactly.
    QVERIFY(qAbs(offDot.alphaF() - 0.5) < 0.01);

    // Closing the overview leaves the monitors and their settings as they were.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_overview, QStringLiteral("closeButton"))));
    // The window is destroyed some time after the click, so this waits for the pointer to clear.
    QTRY_VERIFY(!m_overview);
    QVERIFY(m_network->isEnabled());
    QCOMPARE(SettingsStore::value(kNetworkKey).toBool(), true);
    // Opening and closing must not write a default: a key that was absent stays absent.
    QVERIFY(!SettingsStore::contains(kRansomwareKey));
}

void TestShieldScreens::activeShieldsCount_data()
{
    QTest::addColumn<bool>("ransomwareOn");
    QTest::addColumn<bool>("networkOn");
    QTest::addColumn<bool>("aiOn");
    QTest::addColumn<QString>("count");

    // The expected count is the number of true columns in the row; for "both on, AI off" that is 1
    // + 1 + 0 = 2. It is a string because it is compared with the label's text.
    QTest::newRow("both monitors off") << false << false << true << "1";
    QTest::newRow("ransomware only") << true << false << true << "2";
    QTest::newRow("both monitors on") << true << true << true << "3";
    QTest::newRow("both on, AI off") << true << true << false << "2";
    QTest::newRow("all off") << false << false << false << "0";
}

void TestShieldScreens::activeShieldsCount()
{
    QFETCH(bool, ransomwareOn);
    QFETCH(bool, networkOn);
    QFETCH(bool, aiOn);
    QFETCH(QString, count);

    // The two monitors take their state from the store when the overview creates them, so this
    // must come before openOverview().
    SettingsStore::setValue(kRansomwareKey, ransomwareOn);
    SettingsStore::setValue(kNetworkKey, networkOn);
    ScreenHarness harness;
    QVERIFY(openOverview(harness));
    QQuickItem* overview = ScreenHarness::itemIn(m_overview, QStringLiteral("advancedRealtimeShieldsView"));
    QVERIFY(overview);
    // The AI shield has no stored setting, so its state is set on the view after opening. This
    // also shows that the count follows a change while the overview is on screen.
    overview->setProperty("tessalyAIEnabled", aiOn);
    QCOMPARE(textIn(m_overview, "activeShieldsCount"), count);
}

void TestShieldScreens::aiSwitchLastsWhileTheOverviewIsOpen()
{
    ScreenHarness harness;
    QVERIFY(openOverview(harness));
    QCOMPARE(textIn(m_overview, "activeShieldsCount"), QStringLiteral("1"));

    // A QPointer is needed here, since the wait below relies on it turning null once the sheet's
    // window is destroyed.
    QPointer<QQuickWindow> ai = openDetail("tessalyAICard", "tessalyAISheet");
    QVERIFY(ai);
    QCOMPARE(textIn(ai, "switchCaption"), QStringLiteral("Shield is active for malware scans"));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(ai, QStringLiteral("shieldSwitch"))));
    QCOMPARE(textIn(ai, "switchCaption"), QStringLiteral("Shield is disabled"));
    // The overview follows while the detail sheet is still open.
    QCOMPARE(textIn(m_overview, "tessalyAICardStatus"), QStringLiteral("OFF"));
    QCOMPARE(textIn(m_overview, "activeShieldsCount"), QStringLiteral("0"));

    // Closing and reopening only the detail sheet keeps it off.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(ai, QStringLiteral("closeButton"))));
    QTRY_VERIFY(!ai);
    ai = openDetail("tessalyAICard", "tessalyAISheet");
    QVERIFY(ai);
    // The reopened sheet has a new window, so a switch that is still off shows that the state is
    // held by the overview and not by the sheet.
    QCOMPARE(ScreenHarness::itemIn(ai, QStringLiteral("shieldSwitch"))->property("checked").toBool(), false);
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(ai, QStringLiteral("closeButton"))));
    QTRY_VERIFY(!ai);

    // A new opening of the overview starts with the AI shield on again, and nothing was stored.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_overview, QStringLiteral("closeButton"))));
    QTRY_VERIFY(!m_overview);
    // Reopens through the presenter's property instead of openOverview(), because the harness
    // still has the services and the loaded presenter from the first opening.
    harness.root()->setProperty("showing", true);
    m_overview = harness.sheetWindow(QStringLiteral("shieldsSheet"));
    QVERIFY(m_overview);
    QVERIFY(QTest::qWaitForWindowExposed(m_overview));
    QCOMPARE(textIn(m_overview, "activeShieldsCount"), QStringLiteral("1"));
    QCOMPARE(textIn(m_overview, "tessalyAICardStatus"), QStringLiteral("ON"));
    QVERIFY(!SettingsStore::contains(kNetworkKey));
    QVERIFY(!SettingsStore::contains(kRansomwareKey));
}

void TestShieldScreens::detailSwitchDrivesTheMonitorAndTheCard_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("activeStatus");
    QTest::addColumn<QString>("activeCaption");
    QTest::addColumn<QString>("offCaption");

    QTest::newRow("network") << "network" << "📡 Monitoring" << "Monitor is active" << "Monitor is disabled";
    QTest::newRow("ransomware") << "ransomware" << "🛡️ Active" << "Shield is active and monitoring" << "Shield is disabled";
}

void TestShieldScreens::detailSwitchDrivesTheMonitorAndTheCard()
{
    QFETCH(QString, which);
    QFETCH(QString, activeStatus);
    QFETCH(QString, activeCaption);
    QFETCH(QString, offCaption);
    const bool isNetwork = which == QLatin1String("network");
    const QString key = isNetwork ? kNetworkKey : kRansomwareKey;
    // The base name of the card; adding "Status" gives its label, for example "networkCard"
    // becomes "networkCardStatus".
    const QByteArray card = isNetwork ? "networkCard" : "ransomwareCard";

    ScreenHarness harness;
    QVERIFY(openOverview(harness));
    QPointer<QQuickWindow> detail = openDetail(card.constData(), isNetwork ? "networkMonitorSheet" : "ransomwareProtectionSheet");
    QVERIFY(detail);
    // Dereferences the members directly, which works because opening the overview has already
    // created both monitors.
    const auto enabled = [&] { return isNetwork ? m_network->isEnabled() : m_shield->isEnabled(); };
    QCOMPARE(textIn(detail, "shieldStatus"), QStringLiteral("Inactive"));
    QCOMPARE(textIn(detail, "switchCaption"), offCaption);

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(detail, QStringLiteral("shieldSwitch"))));
    QVERIFY(enabled());
    QCOMPARE(SettingsStore::value(key).toBool(), true);
    QCOMPARE(textIn(detail, "shieldStatus"), activeStatus);
    QCOMPARE(textIn(detail, "switchCaption"), activeCaption);
    QCOMPARE(textIn(m_overview, (card + "Status").constData()), QStringLiteral("ON"));
    // The AI shield and the one just switched on; the other monitor stays off throughout.
    QCOMPARE(textIn(m_overview, "activeShieldsCount"), QStringLiteral("2"));

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(detail, QStringLiteral("shieldSwitch"))));
    QVERIFY(!enabled());
    // Switching off stores an explicit false, unlike a setting that was never touched and has no
    // key at all.
    QCOMPARE(SettingsStore::value(key).toBool(), false);
    QCOMPARE(textIn(detail, "shieldStatus"), QStringLiteral("Inactive"));
    QCOMPARE(textIn(m_overview, "activeShieldsCount"), QStringLiteral("1"));
}

void TestShieldScreens::recentLogShowsFiveAndCountsTheRest_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("more");

    const QString none = QStringLiteral("<not shown>");
    QTest::newRow("network, empty log") << "network" << 0 << "0" << 0 << none;
    QTest::newRow("network, five") << "network" << 5 << "5" << 5 << none;
    QTest::newRow("network, six") << "network" << 6 << "6" << 5 << "+ 1 more connections";
    // Of 120 recorded connections the log keeps 100; five are listed, which leaves 100 - 5 = 95.
    // The ransomware row works the same way: 60 findings, 50 kept, 45 left over.
    QTest::newRow("network, full log of 100") << "network" << 120 << "100" << 5 << "+ 95 more connections";
    QTest::newRow("ransomware, six") << "ransomware" << 6 << "6" << 5 << "+ 1 more activities";
    QTest::newRow("ransomware, full log of 50") << "ransomware" << 60 << "50" << 5 << "+ 45 more activities";
}

void TestShieldScreens::recentLogShowsFiveAndCountsTheRest()
{
    QFETCH(QString, which);
    QFETCH(int, entries);
    QFETCH(QString, logged);
    QFETCH(int, rows);
    QFETCH(QString, more);
    const bool isNetwork = which == QLatin1String("network");

    ScreenHarness harness;
    QVERIFY(openOverview(harness));
    fill(which, entries);
    QPointer<QQuickWindow> detail = openDetail(isNetwork ? "networkCard" : "ransomwareCard",
                                      isNetwork ? "networkMonitorSheet" : "ransomwareProtectionSheet");
    QVERIFY(detail);
    const char* card = isNetwork ? "recentConnections" : "recentActivity";
    QCOMPARE(textIn(detail, isNetwork ? "connectionsLoggedFigure" : "activitiesLoggedFigure"), logged);
    // With an empty log the whole card is hidden, rather than shown without rows.
    QCOMPARE(shownIn(detail, card), rows > 0);
    QCOMPARE(textIn(detail, "moreEntries"), more);

    QStringList details;
    // Walks the item tree level by level, because all rows carry the same object name and a lookup
    // by name gives just one of them.
    QList<QQuickItem*> pending{detail->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == QLatin1String("logRowDetail") && item->isVisible()) {
            // Connection names come from outside, so they must be displayed literally; as rich
            // text the tags in "<b>bold</b>" would be interpreted and disappear.
            QCOMPARE(item->property("textFormat").toInt(), int(Qt::PlainText));
            details << item->property("text").toString();
        }
        pending << item->childItems();
    }
    QCOMPARE(details.size(), rows);
    // The entry with markup is recorded last and the newest come first, so it has to be among the
    // five visible rows whatever the size of the log.
    if (isNetwork && rows > 0)
        QVERIFY(details.contains(QStringLiteral("<b>bold</b>.example:4444")));
}

void TestShieldScreens::clearEmptiesTheLogAndKeepsTheCounter_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QString>("printed");

    // Every second network entry is suspicious; every ransomware finding counts.
    QTest::newRow("network") << "network" << "suspiciousActivityFigure" << "3"
                             << "🗑️ [NetworkMonitor] Connection log cleared";
    QTest::newRow("ransomware") << "ransomware" << "threatsBlockedFigure" << "7" << "🗑️ [Ransomware] Activity log cleared";
}

void TestShieldScreens::clearEmptiesTheLogAndKeepsTheCounter()
{
    QFETCH(QString, which);
    QFETCH(QString, counter);
    QFETCH(QString, figure);
    QFETCH(QString, printed);
    const bool isNetwork = which == QLatin1String("network");

    ScreenHarness harness;
    QVERIFY(openOverview(harness));
    // Seven entries give different figures for the two cases: 3 suspicious connections out of 7,
    // but 7 ransomware findings.
    fill(which, 7);
    QPointer<QQuickWindow> detail = openDetail(isNetwork ? "networkCard" : "ransomwareCard",
                                      isNetwork ? "networkMonitorSheet" : "ransomwareProtectionSheet");
    QVERIFY(detail);
    // Capturing starts after the filling, so the lines checked below can only come from the clear
    // button.
    ConsoleCapture console;
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(detail, QStringLiteral("clearButton"))));
    QVERIFY(console.contains(printed));
    QCOMPARE(textIn(detail, isNetwork ? "connectionsLoggedFigure" : "activitiesLoggedFigure"), QStringLiteral("0"));
    QVERIFY(!shownIn(detail, isNetwork ? "recentConnections" : "recentActivity"));
    // The total outlives the log: the logged figure above has dropped to 0 while this one keeps
    // its value from before the clearing.
    QCOMPARE(textIn(detail, counter.toLatin1().constData()), figure);
}

// The include that follows brings in the generated meta-object code, which is needed because the
// Q_OBJECT class is declared in this source file and not in a header.
VENDRAKE_TEST_MAIN_GUI(TestShieldScreens)
#include "tst_shieldscreens.moc"
