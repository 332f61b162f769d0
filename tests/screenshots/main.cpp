// Renders one of the app's screens to a PNG so that people can look at it.
//
//   vendrake-screenshot <scene> <out.png> [--wait MS] [--size WxH] [--set NAME=VALUE]...
//   vendrake-screenshot --list
//
// <scene> is a name from the table below or a QML path inside the module ("app/LaunchScreen.qml").
// A screen that is shown in a sheet is rendered in one, with its top bar; --set then sets
// properties of the screen. Run it under Xvfb (tests/screenshots/take does) so that shadows
// and glows render.
#include "app/AppServices.h"
#include "checks/deepfake/DeepfakeAnalyzer.h"
#include "checks/deepfake/DeepfakeScanViewModel.h"
#include "checks/model/URLScannerClient.h"
#include "checks/model/URLScannerViewModel.h"
#include "checks/model/VirusTotalKeyStore.h"
#include "checks/model/VirusTotalScannerViewModel.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScheduledScanManager.h"
#include "protection/model/DownloadMonitorViewModel.h"
#include "protection/model/NetworkMonitor.h"
#include "protection/model/RansomwareShield.h"
#include "platform/SecretStore.h"
#include "platform/PowerSources.h"
#include "platform/TokenPage.h"
#include "platform/WifiInterface.h"
#include "screens/model/DashboardViewModel.h"
#include "screens/model/FileScannerViewModel.h"
#include "screens/model/FullSystemScanViewModel.h"
#include "screens/model/LoginViewModel.h"
#include "screens/model/RecaptchaService.h"
#include "screens/model/ScheduledScanConfigViewModel.h"
#include "components/QmlServices.h"
#include "components/ScreenSetup.h"
#include "vpn/model/VPNViewModel.h"

#include "NetworkManagerStandIn.h"
#include "LocalHttpServer.h"
#include "ServerProcess.h"
#include "tools/wireless/WirelessFixtures.h"
#include "tools/wireless/model/WirelessSources.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// Renders one screen of the app to a PNG: main finds a row in the table below or takes a QML path,
// builds the services and a QML engine, loads the screen bare or in a sheet, and grabs the window
// after a wait. Optional hooks run at fixed points: setUp changes services before the engine
// exists, provide replaces what the engine hands to QML before the screen loads, and prepare acts
// on the loaded item 100 ms into the wait. Objects given to the engine are function-local statics,
// so that they outlive the hook.
struct Scene {
    const char* name;
    const char* qmlPath;
    QSize size;
    int waitMs;
    const char* description;
    bool inSheet = false;
    // Brings the loaded root (in a sheet: the screen) into the state to show (optional).
    void (*prepare)(QQuickItem* root, AppServices& services) = nullptr;
    // Brings the app's services into the state to show before the screen is made (optional).
    // Such a scene runs with settings of its own, never the user's.
    void (*setUp)(AppServices& services) = nullptr;
    // Provides services of the scene's own in place of the app's, before anything loads (optional).
    void (*provide)(QQmlEngine& engine) = nullptr;
    // Shows what the account server answers: the scene starts one of its own.
    bool needsServer = false;
    // Asks system services: the scene runs on a private system bus (tests/support/with-system-bus)
    // with the stand-ins it starts, never the machine's.
    bool privateSystemBus = false;
};

// A token page that never answers: the sign-in stays at its first stage.
class SilentTokenPage final : public TokenPage {
public:
    void load(const QString&, const QUrl&) override {}
};

LoginViewModel* loginViewModel(QQuickItem* contentView)
{
    // Gives null when the item has no such property or it holds another type. The hooks use the
    // result without a check, so pair them with a screen whose QML declares the property. The
    // other model getters below work the same way.
    return qobject_cast<LoginViewModel*>(contentView->property("loginViewModel").value<QObject*>());
}

// Fills both fields, because logging in with them empty is a state of its own, shown by
// login-required.
void fillLogin(LoginViewModel* model)
{
    model->setEmail(QStringLiteral("ada@example.com"));
    model->setPassword(QStringLiteral("correct horse battery"));
}

DashboardViewModel* dashboardViewModel(QQuickItem* dashboard)
{
    return qobject_cast<DashboardViewModel*>(dashboard->property("viewModel").value<QObject*>());
}

VPNViewModel* vpnViewModel(QQuickItem* vpnView)
{
    return qobject_cast<VPNViewModel*>(vpnView->property("viewModel").value<QObject*>());
}

// A file the engine finds plenty in: a threat word in its name and an executable header.
QUrl suspiciousFile()
{
    // A QTemporaryDir deletes its folder when it is destroyed. Being static, it keeps the file on
    // disk until the process ends, long after this function has returned and while a scan may
    // still be reading. The other fixtures in temporary folders rely on the same thing.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("invoice-trojan.exe"));
    QFile file(path);
    // The explicit length 4 keeps the zero byte at the end of the header, which a conversion from
    // a C string would drop. 4096 zeros follow, so the words start at offset 4100 of a file of
    // 4143 bytes.
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray("MZ\x90\x00", 4) + QByteArray(4096, '\x00') + "CreateRemoteThread VirtualAllocEx keylogger");
    return QUrl::fromLocalFile(path);
}

// The address check once the keyword list has loaded (or failed to).
void checkAddressWhenListIsThere(DashboardViewModel* model, URLScannerClient& client)
{
    model->setUrlToCheck(QStringLiteral("http://free-gift-login.example/verify-account"));
    // With the list already loaded no further change of isLoading may come, so waiting for the
    // signal could wait for ever; the check runs at once instead.
    if (!client.isLoading()) {
        model->checkURL();
        return;
    }
    // The list is loading here, so the next change means that loading has ended. The connection
    // fires once, so a later reload does not check again, and having the model as context drops it
    // if the model goes first.
    QObject::connect(&client, &URLScannerClient::isLoadingChanged, model, [model] { model->checkURL(); },
                     Qt::SingleShotConnection);
}

// Findings with these names, as a scan hands them over.
QList<ThreatDetected> findings(const QStringList& names)
{
    QList<ThreatDetected> threats;
    for (const QString& name : names)
        threats << ThreatDetected{name, name, QStringLiteral("HIGH"), QString(), QDateTime::currentDateTime()};
    return threats;
}

// Hands over one file scan and one address check. They arrive queued, so main processes events
// after setUp, before the screen is made. The count 3 is passed apart from the list of findings:
// change both together.
void handOverThreats(AppServices& services)
{
    RemediationTriggerManager& remediation = services.remediation();
    remediation.triggerFileScan(QStringLiteral("invoice-trojan.exe"), 3,
                                findings({QStringLiteral("TROJAN"), QStringLiteral("Suspicious API Usage"),
                                          QStringLiteral("Process Injection")}));
    remediation.triggerURLCheck(QStringLiteral("http://free-gift-login.example/verify-account"), false);
}

void weeklyScans(AppServices& services)
{
    ScheduledScanManager& scans = services.scheduledScans();
    scans.setScanTime(QDateTime(QDate::currentDate(), QTime(14, 5)));
    scans.setSelectedDay(QStringLiteral("Thursday"));
    scans.setScanFrequency(QStringLiteral("Weekly"));
    // Switched on last, when time, day and frequency already hold their values, so the schedule is
    // complete at the moment it becomes active.
    scans.setScheduledScanEnabled(true);
}

// A picture to check: a landscape drawn here.
QUrl samplePicture()
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lakeside.png"));
    // Drawn on the first call and reused later, since truncatedPicture asks for the same file as
    // the scenes do.
    if (!QFileInfo::exists(path)) {
        QImage image(640, 420, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 420);
        sky.setColorAt(0, QColor(255, 170, 90));
        sky.setColorAt(0.6, QColor(120, 80, 160));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor(255, 230, 150));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(420, 210), 60, 60);
        painter.setBrush(QColor(40, 50, 90));
        // The hills are ellipses centred below the lower edge, so only their tops are in the
        // picture: this one reaches up to 470 - 190 = 280 and the next to 500 - 180 = 320, in an
        // image 420 high.
        painter.drawEllipse(QPointF(150, 470), 320, 190);
        painter.setBrush(QColor(25, 35, 65));
        painter.drawEllipse(QPointF(560, 500), 300, 180);
        // Ends the painting before the image is saved; otherwise the painter would stay active on
        // it until the end of the block.
        painter.end();
        image.save(path);
    }
    return QUrl::fromLocalFile(path);
}

// A PNG whose header reads as a picture but whose pixels are cut off.
QUrl truncatedPicture()
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cut-off.png"));
    QFile source(samplePicture().toLocalFile());
    QFile cut(path);
    // Keeps the first third of the bytes, rounded down. The PNG signature and header chunk take up
    // the first 33 bytes and survive, so the size can still be read, while the compressed pixel
    // data breaks off.
    if (source.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly))
        cut.write(source.read(source.size() / 3));
    return QUrl::fromLocalFile(path);
}

// A picture's header, then 8 GiB of zeros that take no disk space: too large to be read.
QUrl oversizedPicture()
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("panorama.xpm"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("/* XPM */\nstatic const char *panorama[] = {\n\"1 1 1 1\",\n");
        // The cast comes before the shift because 8 << 30 is 8,589,934,592, more than a 32-bit int
        // holds. Growing the file with resize leaves a hole after the header instead of writing
        // the zeros.
        file.resize(qint64(8) << 30);
    }
    return QUrl::fromLocalFile(path);
}

DeepfakeScanViewModel* deepfakeViewModel(QQuickItem* screen)
{
    return qobject_cast<DeepfakeScanViewModel*>(screen->property("viewModel").value<QObject*>());
}

// The order matters: analyzeSelectedImage takes no picture of its own and works on what
// loadPickedImage has selected.
void checkPicture(QQuickItem* screen, const QUrl& picture)
{
    deepfakeViewModel(screen)->loadPickedImage(picture);
    deepfakeViewModel(screen)->analyzeSelectedImage();
}

// The image check with a draw of its own, so that the card shows the same verdict every time.
template <quint32 k> void deepfakeDrawing(QQmlEngine& engine)
{
    // The draw is a template parameter because Scene::provide is a plain function pointer with no
    // room for another argument. Each value makes its own function with its own static analyzer:
    // the table uses 7455795 for the 55% real verdict and 14653220 for the 87% fake one.
    static DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), [] { return k; });
    QmlServices::of(engine).provide(analyzer);
}

// The image check still drawing when the picture is taken (the tool then waits for it to end).
void slowDeepfakeDrawing(QQmlEngine& engine)
{
    static DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), [] {
        // The analysis starts about 100 ms into the wait and the draw then takes 2000 ms, so the
        // grab at 800 ms falls in the middle of it. This needs the draw to run off the main
        // thread: msleep blocks its caller, and on the main thread it would hold up the grab as
        // well.
        QThread::msleep(2000);
        return 0u;
    });
    QmlServices::of(engine).provide(analyzer);
}


// A keyring of the scene's own, in memory: a scene never reads or writes the user's key.
class SceneKeyring final : public SecretStore {
public:
    Read read(const QString& name) override
    {
        // A missing name is reported as notFound with empty data, which a caller can tell apart
        // from a stored empty value, reported as ok.
        return m_items.contains(name) ? Read{Status::ok, m_items.value(name)} : Read{Status::notFound, {}};
    }
    // The second argument is ignored. Writing a name again replaces its data, and a write cannot
    // fail here.
    bool write(const QString& name, const QString&, const QByteArray& data) override
    {
        m_items.insert(name, data);
        return true;
    }
    // QHash::remove tells whether the name was there, so removing it a second time gives notFound.
    Status remove(const QString& name) override { return m_items.remove(name) ? Status::ok : Status::notFound; }

private:
    QHash<QString, QByteArray> m_items;
};

template <bool withKey> void sceneKeys(QQmlEngine& engine)
{
    // The keyring is declared before the key store that refers to it. Statics are destroyed in
    // reverse order, so the store goes first and never outlives its keyring.
    static SceneKeyring keyring;
    static VirusTotalKeyStore keys(keyring);
    // The key is stored before the store is provided, and so before the page loads: the page finds
    // it there from its first moment.
    if (withKey)
        keys.storeKey(QStringLiteral("scene-key-not-a-real-one"));
    QmlServices::of(engine).provide(keys);
}

template <class Model> Model* viewModelOf(QQuickItem* screen)
{
    return qobject_cast<Model*>(screen->property("viewModel").value<QObject*>());
}

// Two checks once the keyword list has loaded (or failed to): one found, then one safe.
void checkAddresses(QQuickItem* screen, AppServices&)
{
    auto* model = viewModelOf<URLScannerViewModel>(screen);
    const auto check = [model] {
        model->setUrlInput(QStringLiteral("https://example.org/"));
        model->startScan();
        // Both checks go through the one input field, so the second is held back for 600 ms
        // instead of overwriting the first address at once. With the list already loaded they
        // start about 100 ms and 700 ms into the wait, well before the grab at 4000 or 5000 ms.
        QTimer::singleShot(600, model, [model] {
            model->setUrlInput(QStringLiteral("http://free-gift-login.example/verify-account"));
            model->startScan();
        });
    };
    // Takes the client from the engine, not from AppServices: in url-checker-no-list the engine
    // holds the client of unreachableKeywordList, and that is the one whose loading has to be
    // awaited.
    URLScannerClient& client = QmlServices::of(*qmlEngine(screen)).get<URLScannerClient>();
    if (!client.isLoading())
        return check();
    QObject::connect(&client, &URLScannerClient::isLoadingChanged, model, check, Qt::SingleShotConnection);
}

// Runs with the key that sceneKeys<true> stored before the page loaded. The scene waits 4000 ms,
// which leaves the scan about 3900 ms after this hook starts it.
void scanFixedResult(QQuickItem* screen, AppServices&)
{
    auto* model = viewModelOf<VirusTotalScannerViewModel>(screen);
    model->setFileToScan(QStringLiteral("44d88612fea8a8f36de82e1278abb02f"));
    model->startVirusTotalScan();
}

// A keyword list that cannot be fetched: nothing listens on the discard port.
void unreachableKeywordList(QQmlEngine& engine)
{
    // Provided after the app's own services, so the screen gets this client in their client's
    // place, and so does checkAddresses, which looks it up through the engine.
    static URLScannerClient client(QUrl(QStringLiteral("http://127.0.0.1:9/threat-keywords.txt")));
    QmlServices::of(engine).provide(client);
}

// The battery checker on a power-supply tree of the scene's own: a laptop battery on mains,
// the same battery running down, or a machine without one.
void batteryFixture(QQmlEngine& engine, const QList<std::pair<const char*, const char*>>& attributes)
{
    static QTemporaryDir tree;
    for (const auto& [path, value] : attributes) {
        const QString file = tree.filePath(QString::fromLatin1(path));
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray(value) + '\n');
    }
    // Made after the files are written, so the reader finds a complete tree from the start. As a
    // static it is built on the first call in a process, which is enough because a run renders one
    // scene.
    static std::unique_ptr<PowerSources> sources = PowerSources::createSystem(tree.path());
    QmlServices::of(engine).provide(*sources);
}

void chargingBattery(QQmlEngine& engine)
{
    // 4999000 of 10000000 is 49.99 percent, just below a whole number, so the picture shows how
    // the charge is rounded. Sysfs gives voltage in microvolts: 12600000 is 12.6 V.
    batteryFixture(engine, {{"AC/type", "Mains"}, {"AC/online", "1"}, {"BAT0/type", "Battery"}, {"BAT0/status", "Charging"},
                            {"BAT0/energy_now", "4999000"}, {"BAT0/energy_full", "10000000"}, {"BAT0/cycle_count", "312"},
                            {"BAT0/voltage_now", "12600000"}, {"BAT0/health", "Good"}});
}

void dischargingBattery(QQmlEngine& engine)
{
    // 1500000 of 10000000 is a charge of 15 percent, and 11020000 microvolts are 11.02 V. The
    // mains entry is still there but offline, which differs from having no mains entry at all.
    batteryFixture(engine, {{"AC/type", "Mains"}, {"AC/online", "0"}, {"BAT0/type", "Battery"}, {"BAT0/status", "Discharging"},
                            {"BAT0/energy_now", "1500000"}, {"BAT0/energy_full", "10000000"}, {"BAT0/cycle_count", "812"},
                            {"BAT0/voltage_now", "11020000"}, {"BAT0/health", "Check Battery"}});
}

void noBattery(QQmlEngine& engine)
{
    // The tree has a mains supply and no BAT0 folder at all, so there is no battery to be found,
    // as on a desktop machine.
    batteryFixture(engine, {{"AC/type", "Mains"}, {"AC/online", "1"}});
}

FileScannerViewModel* fileScannerViewModel(QQuickItem* screen)
{
    return qobject_cast<FileScannerViewModel*>(screen->property("viewModel").value<QObject*>());
}

// Serves two scenes that differ in their wait: the grab at 800 ms catches the scan in its steps,
// the one at 4000 ms shows the verdict.
void scanSuspiciousFile(QQuickItem* screen, AppServices&)
{
    fileScannerViewModel(screen)->handleFileImport(suspiciousFile());
    fileScannerViewModel(screen)->startFileScan();
}

// Makes the files below home, each holding a few plain words, and makes home the user's.
void makeHome(const QString& home, const QStringList& files)
{
    for (const QString& name : files) {
        const QString path = home + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("plain words");
    }
    // Counts for code that looks HOME up from now on. The scenes call this from setUp, when
    // AppServices already exists, so a service must be switched on after this call to work in the
    // new home.
    qputenv("HOME", home.toUtf8());
}

// A named pipe: a file whose content no scan reads.
void makeFifo(const QString& path)
{
    // mkfifo does not create missing folders, so the parent is made first. Opening a pipe for
    // reading normally blocks until someone opens it for writing, and nobody does here: a scan
    // that tried would hang.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::mkfifo(QFile::encodeName(path).constData(), 0600);
}

QUrl unreadFile()
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shared-pipe"));
    makeFifo(path);
    return QUrl::fromLocalFile(path);
}

void scanUnreadFile(QQuickItem* screen, AppServices&)
{
    fileScannerViewModel(screen)->handleFileImport(unreadFile());
    fileScannerViewModel(screen)->startFileScan();
}

// A home of the scene's own with clean files and two files no scan can read.
void homeWithUnreadFiles(AppServices&)
{
    static QTemporaryDir folder;
    const QString home = folder.path();
    makeHome(home, {"Downloads/setup.sh", "Documents/notes.md", "Documents/budget.csv", "Desktop/todo.txt"});
    makeFifo(home + QStringLiteral("/Downloads/shared-pipe"));
    makeFifo(home + QStringLiteral("/Desktop/session-pipe"));
}

void weeklyScansOfUnreadFiles(AppServices& services)
{
    // The home comes first, so that a scan the schedule sets off looks at these files and not at
    // the user's.
    homeWithUnreadFiles(services);
    weeklyScans(services);
}

// Starts the scan from the screen's own model, so the outcome appears on the card being shown. It
// runs in the home that setUp made earlier.
void runScheduledScanNow(QQuickItem* screen, AppServices&)
{
    qobject_cast<ScheduledScanConfigViewModel*>(screen->property("viewModel").value<QObject*>())->runScanNow();
}

// A home of the scene's own for the full scan: a few clean files and eight infected ones, so
// that the card lists five and counts the rest.
void homeWithInfectedFiles(AppServices&)
{
    static QTemporaryDir folder;
    const QString home = folder.path();
    // Eight of the twelve names carry a threat word: trojan, worm, virus, spyware, backdoor,
    // rootkit, adware and ransomware. The other four are plain. With five listed on the card,
    // three are left to count. The description of full-scan-results says 8 of 12, so change it
    // along with this list.
    const QStringList files{"Downloads/invoice-trojan.exe", "Downloads/setup.sh",        "Downloads/worm_dropper.js",
                            "Documents/notes.md",          "Documents/virus-sample.txt", "Documents/budget.csv",
                            "Documents/spyware.dll",       "Desktop/backdoor.py",        "Desktop/todo.txt",
                            "Desktop/rootkit_loader.bin",  "Desktop/adware_bundle.exe",  "Desktop/ransomware.bat"};
    makeHome(home, files);
}

void startFullScan(QQuickItem* screen, AppServices&)
{
    qobject_cast<FullSystemScanViewModel*>(screen->property("viewModel").value<QObject*>())->startFullScan();
}

// A home of the scene's own for the shields: files the ransomware shield and the downloads
// monitor find, so their screens have something to list.
void homeUnderAttack()
{
    static QTemporaryDir folder;
    const QString home = folder.path();
    QStringList files{"Downloads/invoice-trojan.exe", "Downloads/setup.sh", "Downloads/holiday.jpg"};
    // Six names, each given a second ending: report.docx becomes Documents/report.docx.locked. The
    // ransomware-activity scene describes six findings in Documents, so the two belong together.
    for (const char* name : {"report.docx", "budget.xlsx", "thesis.pdf", "photo-archive.zip", "notes.md",
                             "a-very-long-file-name-that-will-not-fit-in-one-row-of-the-activity-card.txt"})
        files << QStringLiteral("Documents/") + QLatin1String(name) + QStringLiteral(".locked");
    // makeHome creates just the folders its files need, so Desktop and Pictures, which stay empty,
    // are made here.
    QDir().mkpath(home + QStringLiteral("/Desktop"));
    QDir().mkpath(home + QStringLiteral("/Pictures"));
    makeHome(home, files);
}

// Logs eight connections, the number that the network-monitor-activity scene describes: two
// flagged ones, then cdn1 to cdn5 unflagged, then one more flagged. The unflagged run between them
// shows both kinds of row in one list.
void logConnections(NetworkMonitor& monitor)
{
    monitor.recordConnection(QStringLiteral("malware-c2.example.com:4444"), QStringLiteral("Suspicious Outbound"), true);
    monitor.recordConnection(QStringLiteral("Network: wiredEthernet"), QStringLiteral("No VPN Detected"), true);
    for (int i = 1; i <= 5; ++i)
        monitor.recordConnection(QStringLiteral("cdn%1.example.org:443").arg(i), QStringLiteral("Outbound"), false);
    monitor.recordConnection(QStringLiteral("crypto-miner.example.net:3333"), QStringLiteral("Suspicious Outbound"), true);
}

void shieldsActive(AppServices& services)
{
    // The home is switched before any shield is turned on; the other way round, a shield could
    // begin its work in the user's own folders.
    homeUnderAttack();
    services.ransomwareShield().setEnabled(true);
    services.networkMonitor().setEnabled(true);
    // Logged after the monitor is on, so that the entries belong to an active monitor, as the
    // screen presents them.
    logConnections(services.networkMonitor());
}

void downloadsActive(AppServices& services)
{
    homeUnderAttack();
    services.downloadMonitor().setMonitoringEnabled(true);
}

// Downloads holding a disk image longer than the scans read (sparse: it takes no disk space).
void downloadsPartlyRead(AppServices& services)
{
    static QTemporaryDir folder;
    const QString home = folder.path();
    makeHome(home, {"Downloads/setup.sh", "Downloads/notes.md"});
    // Opening a file does not create its folder. Downloads exists by now because makeHome put two
    // files there.
    QFile image(home + QStringLiteral("/Downloads/installer.img"));
    // 1 << 30 is 1,073,741,824 bytes. The file has its full length before monitoring is switched
    // on below, so the first pass already meets it.
    if (image.open(QIODevice::WriteOnly))
        image.resize(qint64(1) << 30);
    services.downloadMonitor().setMonitoringEnabled(true);
}

// The Wi-Fi tools on NetworkManager's stand-in: wlan0 joined to "HomeNet" among networks of every
// kind, the kernel's tables reporting its level and noise.
void standInWifi(QQmlEngine& engine)
{
    // The service is up before the radio is made. Statics are destroyed in reverse order, so the
    // radio goes first, then the tables, then the service. The scenes that use this set
    // privateSystemBus, which keeps the service off the machine's own bus.
    static NetworkManagerStandIn service({QStringLiteral("wifi")});
    static StandInKernelTables tables(-52);
    static std::shared_ptr<WifiInterface> radio = tables.wifi();
    QmlServices::of(engine).provide(radio);
}

// The Wi-Fi tools on a machine where nobody runs NetworkManager.
void noWifi(QQmlEngine& engine)
{
    // This is the app's ordinary NetworkManager client. It finds nobody because the scenes using
    // it run on a private system bus; on the machine's bus it would show the real Wi-Fi.
    static std::shared_ptr<WifiInterface> radio = makeNetworkManagerWifi();
    QmlServices::of(engine).provide(radio);
}

// The connection tools against a server of the scene's own on loopback, and the scene's own
// resolver and radio. A held server (or resolver) keeps the tool at work for the picture.
LocalHttpServer& connectionServer(bool held)
{
    static LocalHttpServer server;
    // Nothing here opens the gate, so a held reply stays pending for the whole run. Being static,
    // the gate also lives as long as the server that refers to it.
    static auto gate = std::make_shared<LocalHttpServer::Gate>();
    using Response = LocalHttpServer::Response;
    Response file = Response::typed(200, "application/octet-stream", QByteArray(4000000, 'x'));
    Response head = Response::text(200, "");
    // Holds the two downloads and the HEAD probes but not the latency and upload addresses. A
    // speed test therefore gets past its latency step and stays in the download, and the
    // connection-quality probes stay pending.
    if (held)
        file.gate = head.gate = gate;
    server.route("GET", QStringLiteral("/"), Response::text(200, "ok"));
    // The route is a pattern: /file[12] answers both /file1 and /file2, which connectionTools sets
    // as the download addresses. In the same way /[a-d] covers its four quality targets.
    server.route("GET", QStringLiteral("/file[12]"), file);
    server.route("POST", QStringLiteral("/post"), Response::text(200, "{}"));
    server.route("HEAD", QStringLiteral("/[a-d]"), head);
    return server;
}

// held is a template parameter, so that the function fits the plain pointer in Scene and the
// lambdas below can use the value without capturing it.
template <bool held> void connectionTools(QQmlEngine& engine)
{
    LocalHttpServer& server = connectionServer(held);
    // Starts from the environment's configuration and then replaces the addresses and names that
    // the connection tools use; the other settings stay as they were read.
    static AppConfig config = AppConfig::fromEnvironment();
    config.speedTestLatencyURL = server.url(QStringLiteral("/"));
    config.speedTestFileURLs = {server.url(QStringLiteral("/file1")), server.url(QStringLiteral("/file2"))};
    config.speedTestUploadURL = server.url(QStringLiteral("/post"));
    config.connectionQualityTargets = {server.url(QStringLiteral("/a")), server.url(QStringLiteral("/b")),
                                       server.url(QStringLiteral("/c")), server.url(QStringLiteral("/d"))};
    // Two of these names have a scripted answer below. The third, nowhere.invalid, has none and
    // makes the failed row; the .invalid domain is reserved, so it cannot exist in the public DNS
    // either.
    config.dnsTestNames = {QStringLiteral("example.com"), QStringLiteral("example.net"), QStringLiteral("nowhere.invalid")};
    static WirelessSources sources;
    sources.makeResolver = [] {
        // Without held the answers take 12 and 70, which give the results scene its fast and its
        // slow row. Held passes -1 for both, which keeps the checker resolving.
        return std::make_unique<ScriptedResolver>(QHash<QString, ScriptedResolver::Answer>{
            {QStringLiteral("example.com"), {QStringLiteral("192.0.2.10"), held ? -1 : 12}},
            {QStringLiteral("example.net"), {QStringLiteral("2001:db8::20"), held ? -1 : 70}},
        });
    };
    // Held: the radio is on and nothing has been heard yet.
    sources.makeCentral = [] {
        auto central = std::make_unique<FixtureCentral>();
        // Reports 50 ms after creation, so that whoever asked for the central can connect to it
        // first; a signal sent from in here would reach nobody. The raw pointer stays valid after
        // the unique_ptr is handed over, and as the timer's context the central takes a pending
        // timer with it when it is destroyed.
        QTimer::singleShot(50, central.get(), [radio = central.get()] {
            radio->report(BluetoothCentral::State::poweredOn);
            if (held)
                return;
            // Advertised out of order on purpose of the sorting: -48, -63, -79, -55 must be listed
            // as AA, DD, BB, CC, strongest first. BB leaves the first name empty and fills the
            // second, CC has no name at all, and the tags in DD's name show whether the list
            // treats it as plain text.
            radio->advertise(QStringLiteral("AA"), -48, QStringLiteral("Desk Speaker"));
            radio->advertise(QStringLiteral("BB"), -63, std::nullopt, QStringLiteral("Fitness Band"));
            radio->advertise(QStringLiteral("CC"), -79);
            radio->advertise(QStringLiteral("DD"), -55, QStringLiteral("<b>Headphones</b>"));
        });
        return central;
    };
    QmlServices::of(engine).provide<const AppConfig>(config);
    QmlServices::of(engine).provide<const WirelessSources>(sources);
}

// Idle: the radio is switched off.
void radioOff(QQmlEngine& engine)
{
    // Sets up the configuration first. The sources provided below then take the place of the ones
    // this call provided; they define just makeCentral and leave makeResolver at its default.
    connectionTools<true>(engine);
    static WirelessSources sources;
    sources.makeCentral = [] {
        auto central = std::make_unique<FixtureCentral>();
        QTimer::singleShot(50, central.get(), [radio = central.get()] { radio->report(BluetoothCentral::State::poweredOff); });
        return central;
    };
    QmlServices::of(engine).provide<const WirelessSources>(sources);
}

void startSpeedTest(QQuickItem* screen, AppServices&)
{
    // Calls the method by name, so this file needs no header of the model. The price is that
    // renaming startTest still compiles and shows up as a warning at run time, with the test not
    // started.
    QMetaObject::invokeMethod(screen->property("viewModel").value<QObject*>(), "startTest");
}

// A home of the scene's own for the junk cleaner: it removes files, so never the user's.
QString junkHome()
{
    static QTemporaryDir home;
    const QString root = home.path();
    // Moves the home folder and the four XDG folders together. A variable left out could still
    // point into the user's own folders, and the cleaner deletes what it finds.
    qputenv("HOME", QFile::encodeName(root));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/.cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/.local/share")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/.local/state")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    QDir().mkpath(root + QStringLiteral("/runtime"));
    // The XDG base directory specification wants the runtime folder to be open to its owner alone
    // (0700), and Qt checks this when it looks the folder up.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return root;
}

void junkFile(const QString& path, qint64 size, int ageDays = 0)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    // The length is set without writing data. The time is changed last, since resizing would set
    // it back to now, and while the file is open, as setFileTime requires. An age of 90 gives a
    // file last modified 90 days ago; 0 leaves the current time.
    if (out.open(QIODevice::WriteOnly) && out.resize(size) && ageDays > 0)
        out.setFileTime(QDateTime::currentDateTime().addDays(-ageDays), QFileDevice::FileModificationTime);
}

void emptyJunkHome(QQmlEngine&)
{
    junkHome();
}

void fullJunkHome(QQmlEngine&)
{
    // junkHome must come first, because the paths below are built from the folder it returns. The
    // six files match the six rows in the scene's description and add up to 11,310,000 bytes; the
    // installer alone is backdated, by 90 days.
    const QString home = junkHome();
    junkFile(home + QStringLiteral("/.cache/thumbnails/large/a.png"), 2'400'000);
    junkFile(home + QStringLiteral("/.cache/vendrake/VendrakeTessaly/pages/b.bin"), 340'000);
    junkFile(home + QStringLiteral("/runtime/VendrakeTessaly/upload.part"), 52'000);
    junkFile(home + QStringLiteral("/.local/share/Trash/files/old notes.txt"), 18'000);
    junkFile(home + QStringLiteral("/Downloads/installer-2024.iso"), 7'300'000, 90);
    junkFile(home + QStringLiteral("/.local/state/vendrake/VendrakeTessaly/logs/scan.log"), 1'200'000);
}

// Folders of desktop entries with nothing in them.
void noApplications(QQmlEngine&)
{
    static QTemporaryDir data;
    QDir().mkpath(data.filePath(QStringLiteral("applications")));
    // Both variables are needed: the first covers the user's entries, the second the system's.
    // With XDG_DATA_DIRS unset the search would fall back to /usr/local/share and /usr/share and
    // find real applications.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data.path()));
}

// The cache variable names the Documents folder: the cache rows are listed as refused.
void refusedJunkHome(QQmlEngine&)
{
    const QString home = junkHome();
    junkFile(home + QStringLiteral("/Documents/thesis draft.odt"), 1'800'000);
    // Has to follow junkHome, which points the same variable at .cache and would undo this. The
    // two files made afterwards lie outside the cache, so there is something to list beside the
    // refused rows.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/Documents")));
    junkFile(home + QStringLiteral("/runtime/VendrakeTessaly/upload.part"), 52'000);
    junkFile(home + QStringLiteral("/.local/share/Trash/files/old notes.txt"), 18'000);
}

void cleanJunk(QQuickItem* screen, AppServices&)
{
    QObject* model = screen->property("viewModel").value<QObject*>();
    // The first scan needs time to find its rows before any can be cleaned. The hook runs at 100
    // ms and the cleaning 600 ms later, about 700 ms into the wait, which leaves some 5300 ms
    // before the grab.
    QTimer::singleShot(600, model, [model] { QMetaObject::invokeMethod(model, "cleanSelectedItems"); });
}

// Values are given by position in the order of Scene's fields, so a new field belongs at the end.
// An empty setUp, [](AppServices&) {}, is not the same as nullptr: it does nothing itself but
// makes main use private settings. A row with prepare needs a wait well above 100 ms, when that
// hook runs; the rows that wait 0 or 60 ms have none. Lambdas here must not capture, or they would
// not convert to function pointers.
const Scene scenes[] = {
    {"launch-start", "app/LaunchScreen.qml", {960, 820}, 60, "launch screen at its first frames"},
    {"launch", "app/LaunchScreen.qml", {960, 820}, 2000, "launch screen after its animation"},
    {"tools", "screens/ToolsView.qml", {500, 700}, 500, "tools menu in its sheet", true},
    {"tools-tall", "screens/ToolsView.qml", {500, 1250}, 500, "tools menu, every row in view", true},
    {"help", "screens/HelpView.qml", {500, 700}, 500, "help screen in its sheet", true},
    {"help-tall", "screens/HelpView.qml", {500, 1250}, 500, "help screen, every card in view", true},
    {"vpn", "vpn/VPNView.qml", {500, 700}, 500, "VPN screen as it opens, disconnected", true},
    {"vpn-tall", "vpn/VPNView.qml", {500, 1250}, 500, "VPN screen, every card in view", true},
    // The manager is driven directly: pressing the button would read (or ask for) the consent
    // in the settings of whoever takes the picture.
    {"vpn-connecting", "vpn/VPNView.qml", {500, 1250}, 800, "VPN screen while connecting", true,
     [](QQuickItem* root, AppServices&) { vpnViewModel(root)->manager()->connect(); }},
    {"vpn-connected", "vpn/VPNView.qml", {500, 1400}, 5200, "VPN screen connected, a few seconds of figures", true,
     [](QQuickItem* root, AppServices&) { vpnViewModel(root)->manager()->connect(); }},
    {"vpn-consent", "vpn/VPNView.qml", {500, 700}, 800, "VPN screen asking for the data-collection consent", true,
     [](QQuickItem* root, AppServices&) { vpnViewModel(root)->setShowConsentAlert(true); }},
    {"login", "app/ContentView.qml", {960, 820}, 500, "login screen, nobody signed in"},
    {"login-required", "app/ContentView.qml", {960, 820}, 500, "login screen after SECURE LOGIN with empty fields", false,
     [](QQuickItem* root, AppServices&) { loginViewModel(root)->login(); }},
    {"login-busy", "app/ContentView.qml", {960, 820}, 500, "login screen waiting for the token page", false,
     [](QQuickItem* root, AppServices& services) {
         // The factory is replaced before login() is called, so the sign-in gets the silent page
         // and not a real one.
         services.recaptcha().setPageFactory([] { return std::make_unique<SilentTokenPage>(); });
         fillLogin(loginViewModel(root));
         loginViewModel(root)->login();
     }},
    {"login-reset-sent", "app/ContentView.qml", {960, 820}, 1500, "login screen after Forgot Password?", false,
     [](QQuickItem* root, AppServices&) {
         // The request goes to the scene's own account server: needsServer is set in this row, and
         // main puts that server's address in the environment before the services are built.
         fillLogin(loginViewModel(root));
         loginViewModel(root)->requestPasswordReset();
     },
     nullptr, nullptr, true},
    {"login-narrow", "app/ContentView.qml", {420, 560}, 500, "login screen in a small window, scrolled to the top", false,
     [](QQuickItem* root, AppServices&) { loginViewModel(root)->login(); }},
    {"dashboard", "screens/DashboardView.qml", {960, 820}, 800, "dashboard as a signed-in user first sees it"},
    {"dashboard-file-scan", "screens/DashboardView.qml", {960, 1100}, 2000, "dashboard after a single-file scan", false,
     [](QQuickItem* root, AppServices&) { dashboardViewModel(root)->scanPickedFile(suspiciousFile()); }},
    {"dashboard-address-check", "screens/DashboardView.qml", {960, 1100}, 2000, "dashboard after an address check", false,
     [](QQuickItem* root, AppServices& services) {
         checkAddressWhenListIsThere(dashboardViewModel(root), services.urlScanner());
     },
     nullptr, nullptr, true},
    {"dashboard-results-revealed", "screens/DashboardView.qml", {960, 820}, 4000,
     "dashboard after a single-file scan at the app's window size: the results scrolled into view", false,
     [](QQuickItem* root, AppServices&) { dashboardViewModel(root)->scanPickedFile(suspiciousFile()); }},
    {"dashboard-file-not-scanned", "screens/DashboardView.qml", {960, 1100}, 2000,
     "dashboard after a single-file scan of a named pipe, whose content was not read", false,
     [](QQuickItem* root, AppServices&) { dashboardViewModel(root)->scanPickedFile(unreadFile()); }},
    {"dashboard-narrow", "screens/DashboardView.qml", {560, 640}, 800, "dashboard in a small window"},
    {"account", "screens/AccountView.qml", {400, 450}, 500, "account screen in its sheet (nobody signed in)", true},
    {"remediation", "screens/RemediationCenterView.qml", {700, 800}, 500, "remediation centre, nothing handed over", true},
    {"remediation-filled", "screens/RemediationCenterView.qml", {700, 1500}, 500,
     "remediation centre after a file scan and an address check", true, nullptr, handOverThreats},
    {"scheduled-scans", "screens/ScheduledScanConfigView.qml", {650, 750}, 500, "scheduled-scan settings, switched off",
     true, nullptr, [](AppServices&) {}},
    {"scheduled-scans-filled", "screens/ScheduledScanConfigView.qml", {650, 1400}, 500,
     "scheduled-scan settings: weekly on Thursday at 14:05", true, nullptr, weeklyScans},
    {"scheduled-scans-not-scanned", "screens/ScheduledScanConfigView.qml", {650, 1400}, 3000,
     "scheduled-scan settings after RUN SCAN NOW found two files it could not read", true, runScheduledScanNow,
     weeklyScansOfUnreadFiles},
    {"deepfake", "checks/DeepfakeScanView.qml", {500, 700}, 500, "image check, nothing chosen", true},
    {"deepfake-image", "checks/DeepfakeScanView.qml", {500, 700}, 800, "image check with a picture chosen", true,
     [](QQuickItem* screen, AppServices&) { deepfakeViewModel(screen)->loadPickedImage(samplePicture()); }},
    {"deepfake-busy", "checks/DeepfakeScanView.qml", {500, 800}, 800, "image check while the analysis runs", true,
     [](QQuickItem* screen, AppServices&) { checkPicture(screen, samplePicture()); }, nullptr, slowDeepfakeDrawing},
    {"deepfake-real", "checks/DeepfakeScanView.qml", {500, 1000}, 800, "image check, a real verdict (55%)", true,
     [](QQuickItem* screen, AppServices&) { checkPicture(screen, samplePicture()); }, nullptr, deepfakeDrawing<7455795>},
    {"deepfake-fake", "checks/DeepfakeScanView.qml", {500, 1000}, 800, "image check, a fake verdict (87%)", true,
     [](QQuickItem* screen, AppServices&) { checkPicture(screen, samplePicture()); }, nullptr, deepfakeDrawing<14653220>},
    {"deepfake-error", "checks/DeepfakeScanView.qml", {500, 1000}, 800, "image check of a cut-off file", true,
     [](QQuickItem* screen, AppServices&) { checkPicture(screen, truncatedPicture()); }},
    {"deepfake-oversized", "checks/DeepfakeScanView.qml", {500, 1000}, 800, "image check of a picture too large to read", true,
     [](QQuickItem* screen, AppServices&) { checkPicture(screen, oversizedPicture()); }},
    {"wireless-hub", "tools/wireless/WirelessScansView.qml", {500, 900}, 500, "wireless tools hub, all eight rows", true},
    {"url-checker", "checks/URLScannerView.qml", {500, 700}, 500, "URL checker as it opens", true,
     nullptr, nullptr, nullptr, true},
    {"url-checker-checked", "checks/URLScannerView.qml", {500, 1400}, 5000, "URL checker after a safe and an unsafe check",
     true, checkAddresses, nullptr, nullptr, true},
    {"url-checker-no-list", "checks/URLScannerView.qml", {500, 1000}, 4000,
     "URL checker whose keyword list could not be fetched, after a check", true, checkAddresses, nullptr,
     unreachableKeywordList},
    {"third-party", "checks/ThirdPartyScannerView.qml", {500, 700}, 500, "outside-scanners hub", true},
    {"virustotal", "checks/VirusTotalScannerView.qml", {500, 600}, 500, "VirusTotal page, no key stored", true,
     nullptr, nullptr, sceneKeys<false>},
    {"virustotal-key", "checks/VirusTotalScannerView.qml", {500, 700}, 4000,
     "VirusTotal page with a key, after its fixed scan", true, scanFixedResult, nullptr, sceneKeys<true>},
    {"api-setup", "checks/APIKeySetupView.qml", {700, 800}, 500, "key setup sheet, no key stored", true,
     nullptr, nullptr, sceneKeys<false>},
    {"api-setup-key", "checks/APIKeySetupView.qml", {700, 800}, 500, "key setup sheet with a key stored", true,
     [](QQuickItem* screen, AppServices&) { screen->setProperty("hasAPIKey", true); }, nullptr, sceneKeys<true>},
    {"api-setup-refused", "checks/APIKeySetupView.qml", {700, 900}, 500,
     "key setup sheet after a key with a line break was refused", true,
     [](QQuickItem* screen, AppServices&) {
         // Called by name with one QString; a change of that signature shows up at run time, not
         // when compiling. The key contains a real line break, which is what gets it refused.
         QMetaObject::invokeMethod(screen->property("viewModel").value<QObject*>(), "saveAPIKey",
                                   Q_ARG(QString, QStringLiteral("pasted-key\nand the next line")));
     },
     nullptr, sceneKeys<false>},
    {"get-virustotal", "checks/GetVirusTotalView.qml", {500, 750}, 500, "VirusTotal information page", true},
    {"dark-web-monitor", "checks/DarkWebMonitorView.qml", {500, 750}, 500, "dark-web monitor page", true},
    {"cve-database", "checks/CVEDatabaseView.qml", {500, 750}, 500, "CVE page with its four badges", true},
    {"what-is-my-ip", "checks/WhatIsMyIPView.qml", {500, 750}, 500, "public-IP lookup page", true},
    {"system-tools", "tools/system/SystemToolsView.qml", {500, 700}, 500, "system tools hub in its sheet", true},
    {"system-tools-tall", "tools/system/SystemToolsView.qml", {500, 950}, 500, "system tools hub, every row in view", true},
    {"battery-charging", "tools/system/BatteryCheckerView.qml", {500, 900}, 500, "battery checker, a battery on mains", true,
     nullptr, nullptr, chargingBattery},
    {"battery-discharging", "tools/system/BatteryCheckerView.qml", {500, 900}, 500, "battery checker, a battery running down",
     true, nullptr, nullptr, dischargingBattery},
    {"battery-none", "tools/system/BatteryCheckerView.qml", {500, 600}, 500, "battery checker without a battery", true,
     nullptr, nullptr, noBattery},
    {"device-info", "tools/system/DeviceInfoView.qml", {500, 800}, 500, "device information of this machine", true},
    {"ram-monitor", "tools/system/RAMMonitorView.qml", {500, 800}, 1500, "RAM monitor of this machine", true},
    {"privacy-checker", "tools/system/PrivacyCheckerView.qml", {500, 900}, 500, "privacy checker on this machine", true},
    {"file-scanner", "screens/FileScannerView.qml", {600, 700}, 500, "file scanner, nothing chosen", true},
    {"file-scanner-scanning", "screens/FileScannerView.qml", {600, 700}, 800, "file scanner halfway through its steps",
     true, scanSuspiciousFile},
    {"file-scanner-result", "screens/FileScannerView.qml", {600, 900}, 4000, "file scanner with a verdict and its alert",
     true, scanSuspiciousFile},
    {"file-scanner-not-scanned", "screens/FileScannerView.qml", {600, 900}, 4000,
     "file scanner after scanning a named pipe, whose content was not read, with its alert", true, scanUnreadFile},
    {"full-scan", "screens/FullSystemScanView.qml", {650, 700}, 500, "full-system scan, ready", true},
    {"full-scan-scanning", "screens/FullSystemScanView.qml", {650, 700}, 1500, "full-system scan halfway through its steps",
     true, startFullScan, homeWithInfectedFiles},
    {"full-scan-results", "screens/FullSystemScanView.qml", {650, 1150}, 6000,
     "full-system scan: 8 of 12 files infected, with its alert", true, startFullScan, homeWithInfectedFiles},
    {"full-scan-not-scanned", "screens/FullSystemScanView.qml", {650, 1000}, 6000,
     "full-system scan without threats that could not read two files, with its alert", true, startFullScan,
     homeWithUnreadFiles},
    {"shields", "protection/AdvancedRealtimeShieldsView.qml", {600, 750}, 500,
     "real-time shields overview, both monitors off", true, nullptr, [](AppServices&) {}},
    {"shields-on", "protection/AdvancedRealtimeShieldsView.qml", {600, 750}, 1500,
     "real-time shields overview, all three shields on", true, nullptr, shieldsActive},
    {"tessaly-ai", "protection/TessalyAIDetailView.qml", {560, 750}, 500, "AI shield sheet", true},
    {"network-monitor", "protection/NetworkMonitorDetailView.qml", {560, 900}, 500, "network monitor sheet, off", true,
     nullptr, [](AppServices&) {}},
    {"network-monitor-activity", "protection/NetworkMonitorDetailView.qml", {560, 1500}, 1500,
     "network monitor sheet, on, eight connections logged", true, nullptr, shieldsActive},
    {"ransomware", "protection/RansomwareProtectionDetailView.qml", {560, 900}, 500, "ransomware sheet, off", true,
     nullptr, [](AppServices&) {}},
    {"ransomware-activity", "protection/RansomwareProtectionDetailView.qml", {560, 1500}, 2500,
     "ransomware sheet, on, six findings in Documents", true, nullptr, shieldsActive},
    {"downloads-monitor", "protection/DownloadsMonitorView.qml", {650, 900}, 500, "downloads monitor, off", true,
     nullptr, [](AppServices&) {}},
    {"downloads-monitor-on", "protection/DownloadsMonitorView.qml", {650, 1100}, 3000,
     "downloads monitor after a pass that found a threat", true, nullptr, downloadsActive},
    {"downloads-monitor-partly-scanned", "protection/DownloadsMonitorView.qml", {650, 1100}, 5000,
     "downloads monitor after a pass that read only the beginning of a 1 GB file", true, nullptr, downloadsPartlyRead},
    {"wifi-networks", "tools/wireless/WiFiNetworksView.qml", {500, 1500}, 2500, "Wi-Fi networks of the stand-in, strongest first",
     true, nullptr, nullptr, standInWifi, false, true},
    {"wifi-networks-none", "tools/wireless/WiFiNetworksView.qml", {500, 600}, 1000, "Wi-Fi networks without Wi-Fi", true,
     nullptr, nullptr, noWifi, false, true},
    {"wifi-security", "tools/wireless/WiFiSecurityView.qml", {500, 1000}, 2500, "Wi-Fi security of the stand-in's HomeNet",
     true, nullptr, nullptr, standInWifi, false, true},
    {"wifi-security-none", "tools/wireless/WiFiSecurityView.qml", {500, 600}, 1000, "Wi-Fi security without Wi-Fi", true,
     nullptr, nullptr, noWifi, false, true},
    {"router-info", "tools/wireless/RouterInfoView.qml", {500, 800}, 1500, "router information of this machine", true,
     nullptr, nullptr, standInWifi, false, true},
    {"signal-strength", "tools/wireless/SignalStrengthView.qml", {500, 1000}, 2500, "signal of the stand-in's HomeNet, monitoring",
     true, nullptr, nullptr, standInWifi, false, true},
    {"signal-strength-none", "tools/wireless/SignalStrengthView.qml", {500, 600}, 1000, "signal strength without Wi-Fi", true,
     nullptr, nullptr, noWifi, false, true},
    {"speed-test", "tools/wireless/SpeedTestView.qml", {500, 950}, 500, "speed test, ready", true, nullptr, nullptr,
     connectionTools<true>},
    {"speed-test-testing", "tools/wireless/SpeedTestView.qml", {500, 1000}, 4000, "speed test during its download",
     true, startSpeedTest, nullptr, connectionTools<true>},
    {"speed-test-results", "tools/wireless/SpeedTestView.qml", {500, 950}, 8000, "speed test after a run on loopback",
     true, startSpeedTest, nullptr, connectionTools<false>},
    {"connection-quality-testing", "tools/wireless/ConnectionQualityView.qml", {500, 700}, 800,
     "connection quality as it opens, probing", true, nullptr, nullptr, connectionTools<true>},
    {"connection-quality-results", "tools/wireless/ConnectionQualityView.qml", {500, 900}, 4000,
     "connection quality: four rated rows and the stars", true, nullptr, nullptr, connectionTools<false>},
    {"dns-checker-checking", "tools/wireless/DNSCheckerView.qml", {500, 700}, 800, "DNS checker as it opens, resolving",
     true, nullptr, nullptr, connectionTools<true>},
    {"dns-checker-results", "tools/wireless/DNSCheckerView.qml", {500, 900}, 1500,
     "DNS checker: fast, slow and failed names", true, nullptr, nullptr, connectionTools<false>},
    {"bluetooth-off", "tools/wireless/BluetoothDevicesView.qml", {500, 600}, 800, "Bluetooth scanner, radio switched off",
     true, nullptr, nullptr, radioOff},
    {"bluetooth-listening", "tools/wireless/BluetoothDevicesView.qml", {500, 600}, 800,
     "Bluetooth scanner listening, nothing heard yet", true, nullptr, nullptr, connectionTools<true>},
    {"bluetooth-devices", "tools/wireless/BluetoothDevicesView.qml", {500, 700}, 1000,
     "Bluetooth scanner with four devices, strongest first", true, nullptr, nullptr, connectionTools<false>},
    {"junk-cleaner-empty", "tools/system/JunkCleanerView.qml", {500, 700}, 1000, "junk cleaner, nothing found", true,
     nullptr, nullptr, emptyJunkHome},
    {"junk-cleaner-scanning", "tools/system/JunkCleanerView.qml", {500, 700}, 0, "junk cleaner as its first scan starts",
     true, nullptr, nullptr, fullJunkHome},
    {"junk-cleaner", "tools/system/JunkCleanerView.qml", {500, 1000}, 1000, "junk cleaner with six rows found", true,
     nullptr, nullptr, fullJunkHome},
    {"junk-cleaner-refused", "tools/system/JunkCleanerView.qml", {500, 1000}, 1000,
     "junk cleaner with the cache folder set to Documents", true, nullptr, nullptr, refusedJunkHome},
    {"junk-cleaner-cleaned", "tools/system/JunkCleanerView.qml", {500, 1000}, 6000,
     "junk cleaner after cleaning the two rows marked at first", true, cleanJunk, nullptr, fullJunkHome},
    {"storage-analyzer-working", "tools/system/StorageAnalyzerView.qml", {500, 700}, 0,
     "storage analyser as its first analysis starts", true},
    {"storage-analyzer", "tools/system/StorageAnalyzerView.qml", {500, 900}, 8000,
     "storage analyser of this machine's home volume", true},
    {"app-scanner-empty", "tools/system/AppScannerView.qml", {500, 700}, 1500, "app scanner, no applications found", true,
     nullptr, nullptr, noApplications},
    {"app-scanner-working", "tools/system/AppScannerView.qml", {500, 700}, 0, "app scanner as its first scan starts", true},
    {"app-scanner", "tools/system/AppScannerView.qml", {500, 900}, 5000, "app scanner of this machine's applications", true},
};

// The screen in a sheet of the scene's size, as a presenter would show it.
QByteArray sheetScene(const QString& qmlPath, QSize size)
{
    // Each arg call fills the lowest-numbered marker left. For tools that gives minimumWidth: 500;
    // minimumHeight: 700 and qrc:/VendrakeTessaly/screens/ToolsView.qml. The path goes in last, so
    // a percent sign in it is not taken for a marker.
    return QStringLiteral("import QtQuick\nimport VendrakeTessaly.components\n"
                          "Sheet { minimumWidth: %1; minimumHeight: %2;"
                          " content: Qt.createComponent(\"qrc:/VendrakeTessaly/%3\"); presented: true }")
        .arg(size.width())
        .arg(size.height())
        .arg(qmlPath)
        .toUtf8();
}

// Names must match exactly, case included, and the first match wins, so a second row with the same
// name could not be reached. Null means that there is no such row, and main then tries the text as
// a path.
const Scene* findScene(const QString& name)
{
    for (const Scene& scene : scenes)
        if (name == QLatin1String(scene.name))
            return &scene;
    return nullptr;
}

// "true", numbers and JSON literals become typed values; anything else stays text.
QVariant parseValue(const QString& text)
{
    // The brackets let a bare value parse, since QJsonDocument accepts an array or object at the
    // top. 12 becomes [12] and gives a number, while hello is not JSON and stays text. The size
    // test keeps 1,2 (two elements) and an empty value (none) as text too; [1,2] is one element
    // and gives a list.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]");
    if (doc.isArray() && doc.array().size() == 1)
        return doc.array().at(0).toVariant();
    return text;
}

// Prints the message and returns the exit code, so that callers can write return fail(...). 2 also
// marks a picture that could not be saved.
int fail(const QString& message)
{
    std::fprintf(stderr, "vendrake-screenshot: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // Comes before the application object, because some Qt application attributes have no effect
    // once it exists.
    prepareScreenAttributes();
    QGuiApplication app(argc, argv);
    configureApplication(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a screen of VendrakeTessaly to PNG."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("scene"), QStringLiteral("Scene name or QML path in the module."));
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("PNG file to write."));
    QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the named scenes."));
    QCommandLineOption waitOption(QStringLiteral("wait"), QStringLiteral("Milliseconds to wait before grabbing."), QStringLiteral("ms"));
    QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"));
    QCommandLineOption setOption(QStringLiteral("set"), QStringLiteral("Initial property of the root item."), QStringLiteral("name=value"));
    parser.addOptions({listOption, waitOption, sizeOption, setOption});
    // Ends the process by itself on --help or an unknown option, so the code below sees options
    // that parsed.
    parser.process(app);

    // Handled before the arguments are counted, since --list comes without a scene and an output
    // file.
    if (parser.isSet(listOption)) {
        for (const Scene& scene : scenes)
            std::printf("%-24s %s\n", scene.name, scene.description);
        return 0;
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2)
        return fail(QStringLiteral("expected a scene and an output file (see --help)"));

    // The defaults for a QML path given directly: 800x600, 500 ms, no sheet, no hooks and no
    // server. Fields left out keep the defaults of the struct.
    Scene scene{nullptr, nullptr, {800, 600}, 500, nullptr, false, nullptr, nullptr, nullptr, false};
    QString qmlPath = args.at(0);
    if (const Scene* named = findScene(args.at(0))) {
        // A copy, so that --wait and --size below can change it while the table stays constant.
        scene = *named;
        qmlPath = QString::fromLatin1(named->qmlPath);
    } else if (!qmlPath.endsWith(QLatin1String(".qml"))) {
        return fail(QStringLiteral("unknown scene \"%1\" (see --list)").arg(qmlPath));
    }
    // Text that is not a number counts as 0, which grabs the picture as soon as the event loop
    // runs, before prepare has had its turn.
    if (parser.isSet(waitOption))
        scene.waitMs = parser.value(waitOption).toInt();
    if (parser.isSet(sizeOption)) {
        const QStringList wh = parser.value(sizeOption).split(QLatin1Char('x'));
        // 960x820 splits into two parts; 960 alone gives one and 1x2x3 gives three, and both are
        // turned down.
        if (wh.size() != 2)
            return fail(QStringLiteral("--size wants WxH"));
        scene.size = QSize(wh.at(0).toInt(), wh.at(1).toInt());
    }
    QVariantMap properties;
    for (const QString& assignment : parser.values(setOption)) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        // Covers a missing equals sign (-1) and an empty name (0). Just the first sign splits, so
        // title=a=b sets title to a=b. When a name is given twice, the last value counts.
        if (eq <= 0)
            return fail(QStringLiteral("--set wants name=value"));
        properties.insert(assignment.left(eq), parseValue(assignment.mid(eq + 1)));
    }

    // Runs the whole program again under the wrapper, with the same command line, and passes its
    // exit code on. The variable marks the inner run; without it that run would start yet another.
    // This stands before the server and services are made, so the outer process sets up neither.
    if (scene.privateSystemBus && qEnvironmentVariableIsEmpty("VENDRAKE_INSIDE_SYSTEM_BUS")) {
        QProcess wrapped;
        wrapped.setProcessChannelMode(QProcess::ForwardedChannels);
        wrapped.start(QStringLiteral(VENDRAKE_WITH_SYSTEM_BUS), QCoreApplication::arguments());
        // -1 waits without a time limit. The call also returns false when the wrapper could not be
        // started, so that case and a crash both end in the message below.
        if (!wrapped.waitForFinished(-1) || wrapped.exitStatus() != QProcess::NormalExit)
            return fail(QStringLiteral("the scene did not run on a private system bus"));
        return wrapped.exitCode();
    }
    QTemporaryDir serverData;
    std::unique_ptr<ServerProcess> server;
    if (scene.needsServer) {
        // serverData is declared before server and so destroyed after it: the server is gone
        // before its data folder is removed, on the early returns below as well.
        server = startTestServer(serverData.filePath(QStringLiteral("data")));
        if (!server)
            return fail(QStringLiteral("the account server did not start"));
        // Has to be set before AppConfig::fromEnvironment() reads the environment for the
        // services.
        qputenv("VENDRAKE_SERVER_URL", server->baseURL().toUtf8());
    }
    // Settings of the scene's own: a scene that sets them up never writes the user's.
    QTemporaryDir privateSettings;
    // The variables are changed before the services are built, so that what these open lies in the
    // private folder. An empty setUp is enough to get this; a scene without one uses the settings
    // of whoever runs the tool.
    if (scene.setUp) {
        qputenv("XDG_CONFIG_HOME", privateSettings.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", privateSettings.filePath(QStringLiteral("data")).toUtf8());
    }
    // The app's services, as the app builds them at start-up.
    AppServices services(AppConfig::fromEnvironment());
    if (scene.setUp) {
        scene.setUp(services);
        // Hand-offs reach the remediation manager on the main thread, queued.
        QCoreApplication::processEvents();
    }
    // Declared after the services and so destroyed before them: objects that QML still holds can
    // reach the services until the end.
    QQmlEngine engine;
    prepareEngine(engine);
    // The app's services go in first and the scene's own afterwards, so that the latter take their
    // place. Both must be in before a component is loaded, since QML may ask for them while it is
    // being created.
    services.provideTo(engine);
    if (scene.provide)
        scene.provide(engine);
    // A path to a file on disk is loaded from there (handy while writing a screen).
    const QUrl url = QFileInfo::exists(qmlPath) ? QUrl::fromLocalFile(QFileInfo(qmlPath).absoluteFilePath())
                                                : QUrl(QStringLiteral("qrc:/VendrakeTessaly/") + qmlPath);
    QQmlComponent component(&engine);
    // A sheet scene is loaded from generated QML that has no file, so the made-up address serves
    // as the base for relative paths and as the name in error messages. It takes its screen from
    // the module's resources; the path on disk is for the bare case.
    if (scene.inSheet)
        component.setData(sheetScene(qmlPath, scene.size), QUrl(QStringLiteral("qrc:/VendrakeTessaly/tests/Scene.qml")));
    else
        component.loadUrl(url);
    if (component.isError())
    {
        QString all;
        for (const QQmlError& error : component.errors())
            all += error.toString() + QLatin1Char('\n');
        return fail(all.trimmed());
    }
    // In a sheet the root is the Sheet and not the screen, so the --set values cannot be given
    // here and are applied to the screen further down. A bare root gets them at creation, which
    // also satisfies required properties.
    std::unique_ptr<QObject> object(scene.inSheet ? component.create() : component.createWithInitialProperties(properties));
    QQuickWindow window;
    QQuickWindow* grabbed = &window;
    if (scene.inSheet) {
        // A sheet brings its own window, which is the one to grab; the window above is then never
        // shown. A missing window and a missing screen both end in the same message.
        grabbed = object->property("window").value<QQuickWindow*>();
        QObject* screen = grabbed ? grabbed->property("screenItem").value<QObject*>() : nullptr;
        if (!screen)
            return fail(QStringLiteral("the screen did not load in its sheet"));
        // The screen already exists, so its bindings have run once with the old values and react
        // to the change. A name that the screen does not declare becomes a dynamic property
        // without an error.
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            screen->setProperty(qPrintable(it.key()), it.value());
        auto* screenItem = qobject_cast<QQuickItem*>(screen);
        // The timer belongs to the screen and lapses if the screen is destroyed. The captured
        // scene and services are locals of main, which stay alive while the event loop runs.
        if (scene.prepare && screenItem)
            QTimer::singleShot(100, screenItem, [&scene, &services, screenItem] { scene.prepare(screenItem, services); });
    } else {
        // The cast gives null for a null object too, so a component whose creation failed ends
        // here as well.
        auto* item = qobject_cast<QQuickItem*>(object.get());
        if (!item)
            return fail(QStringLiteral("the scene's root is not an item"));
        window.setColor(Qt::black);
        window.resize(scene.size);
        // This sets the visual parent alone; object keeps owning the item. The item does not
        // follow the window's size by itself, so it is given the same size explicitly.
        item->setParentItem(window.contentItem());
        item->setSize(scene.size);
        window.show();
        if (scene.prepare) {
            // After the first report of the sign-in state has put a screen in place.
            QTimer::singleShot(100, item, [&scene, &services, item] { scene.prepare(item, services); });
        }
    }

    const QString out = args.at(1);
    // Stays 1 if the event loop ends before the grab, for example because the window was closed.
    // The grab sets 0, or 2 when saving fails.
    int status = 1;
    // The wait counts from here and not from prepare, which runs at 100 ms: a scene with 800 ms
    // has about 700 ms left after its hook. Capturing everything by reference works because main
    // does not leave this scope before exec returns.
    QTimer::singleShot(scene.waitMs, &app, [&] {
        const QImage image = grabbed->grabWindow();
        // No format is given, so Qt picks it from the ending of the output name. An unknown ending
        // or an empty image makes saving fail.
        status = image.save(out) ? 0 : fail(QStringLiteral("could not write %1").arg(out));
        app.quit();
    });
    app.exec();
    return status;
}
