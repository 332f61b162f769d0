/*
 * Builds the app's services on demand and connects each to those it uses. An accessor passes its
 * slot and a maker to lazily(), which fills the slot on the first call; a maker that calls other
 * accessors thereby creates its dependencies first. The constructor makes the few services needed
 * from the start, and the destructor lets pool work finish before the members go. provideTo()
 * hands the accessors to a QML engine, which can then trigger the same creation from a screen.
 */
#include "app/AppServices.h"

#include "checks/deepfake/DeepfakeAnalyzer.h"
#include "checks/model/URLScannerClient.h"
#include "checks/model/VirusTotalKeyStore.h"
#include "engine/LogManager.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/Scanresultsdatabase.h"
#include "engine/ScheduledScanManager.h"
#include "engine/VirusTotalService.h"
#include "platform/AuthClient.h"
#include "platform/DeviceInfo.h"
#include "platform/HostStatistics.h"
#include "platform/MainThread.h"
#include "platform/Permissions.h"
#include "platform/PowerSources.h"
#include "platform/SecretStore.h"
#include "platform/TimeSource.h"
#include "platform/TokenPage.h"
#include "platform/UserNotifications.h"
#include "platform/WifiInterface.h"
#include "protection/model/DownloadMonitorViewModel.h"
#include "protection/model/NetworkMonitor.h"
#include "protection/model/RansomwareShield.h"
#include "screens/model/RecaptchaService.h"
#include "components/QmlServices.h"

#include <QQmlEngine>
#include <QThreadPool>

// All slots are already initialised to null when the body runs, so it may call accessors. An empty
// factory is replaced here, which lets recaptcha() pass m_makeTokenPage on without testing it.
AppServices::AppServices(AppConfig config, TokenPageFactory makeTokenPage)
    : m_config(std::move(config))
    , m_makeTokenPage(makeTokenPage ? std::move(makeTokenPage) : TokenPageFactory([] { return TokenPage::create(); }))
{
    // The kept session is read from the start, so the first screen knows who is signed in.
    auth().restoreSession();
    // Screens read the remediation manager; it exists before the first one is built.
    remediation();
}

AppServices::~AppServices()
{
    // Scans and other background work may still be using the services. A folder or full scan
    // stops after the files in hand instead of running to its end, so the app ends at once.
    if (m_scanEngine)
        m_scanEngine->stopScans();
    // Members are destroyed only after this body, so tasks still on the pool find their services
    // alive until they end. The wait has no time limit: a new kind of long-running task needs its
    // own way to stop, as the scans have above, or it delays the exit.
    QThreadPool::globalInstance()->waitForDone();
}

// The slot is assigned only after make() has returned, so make may call other accessors. Two
// services that ask for each other in their makers would recurse without end.
template <class T, class Make> T& AppServices::lazily(std::unique_ptr<T>& slot, Make make)
{
    // Services are QObjects of the main thread: their timers and queued calls run there.
    Q_ASSERT(isMainThread());
    // No lock guards this test, so the main-thread rule is what keeps a service from being made
    // twice. Q_ASSERT checks it in debug builds only.
    if (!slot)
        slot = make();
    return *slot;
}

SecretStore& AppServices::secrets()
{
    return lazily(m_secrets, [] { return SecretStore::createDesktopStore(); });
}

UserNotifications& AppServices::notifications()
{
    return lazily(m_notifications, [] { return std::make_unique<UserNotifications>(UserNotifications::defaultStorePath()); });
}

AuthClient& AppServices::auth()
{
    // Calling secrets() inside the maker creates the store before the client. The member order
    // matches, so the store is also destroyed after it; a new service needs its slot declared
    // below those of the services its maker calls.
    return lazily(m_auth, [this] { return std::make_unique<AuthClient>(m_config.authServiceURL, secrets()); });
}

VirusTotalKeyStore& AppServices::virusTotalKeys()
{
    return lazily(m_virusTotalKeys, [this] { return std::make_unique<VirusTotalKeyStore>(secrets()); });
}

VirusTotalService& AppServices::virusTotal()
{
    // The API base and poll delay are read from the configuration once, when the client is made;
    // m_config is const, so they cannot go stale.
    return lazily(m_virusTotal, [this] {
        return std::make_unique<VirusTotalService>(virusTotalKeys(), m_config.virusTotalAPIBase, m_config.virusTotalPollDelayMs);
    });
}

ScanEngine& AppServices::scanEngine()
{
    // With only the start-up services present, the first call runs virusTotal(), which runs
    // virusTotalKeys(), which finds the secret store already made for auth(). The key store, the
    // client and the engine are then created in that order.
    return lazily(m_scanEngine, [this] { return std::make_unique<ScanEngine>(virusTotal(), m_config.maxScanBytes); });
}

ScanResultsDatabase& AppServices::scanResults()
{
    return lazily(m_scanResults, [] { return std::make_unique<ScanResultsDatabase>(); });
}

LogManager& AppServices::log()
{
    return lazily(m_log, [] { return std::make_unique<LogManager>(); });
}

RemediationTriggerManager& AppServices::remediation()
{
    return lazily(m_remediation, [] { return std::make_unique<RemediationTriggerManager>(); });
}

ScheduledScanManager& AppServices::scheduledScans()
{
    // C++ leaves open which argument is evaluated first. Either order works, as neither
    // notifications() nor scanEngine() needs the other.
    return lazily(m_scheduledScans, [this] { return std::make_unique<ScheduledScanManager>(notifications(), scanEngine()); });
}

URLScannerClient& AppServices::urlScanner()
{
    return lazily(m_urlScanner, [this] { return std::make_unique<URLScannerClient>(m_config.threatKeywordListURL); });
}

DeepfakeAnalyzer& AppServices::deepfakeAnalyzer()
{
    // Made when the image check first opens, which is when its model look-up is logged.
    return lazily(m_deepfakeAnalyzer, [] { return std::make_unique<DeepfakeAnalyzer>(); });
}

RecaptchaService& AppServices::recaptcha()
{
    return lazily(m_recaptcha, [this] { return std::make_unique<RecaptchaService>(m_config, m_makeTokenPage); });
}

NetworkMonitor& AppServices::networkMonitor()
{
    return lazily(m_networkMonitor, [this] { return std::make_unique<NetworkMonitor>(notifications()); });
}

RansomwareShield& AppServices::ransomwareShield()
{
    return lazily(m_ransomwareShield, [this] { return std::make_unique<RansomwareShield>(notifications()); });
}

DownloadMonitorViewModel& AppServices::downloadMonitor()
{
    // A braced list is evaluated from left to right: scanEngine() makes the VirusTotal client on
    // its way if need be, and virusTotal() then returns that same client, so both share one.
    return lazily(m_downloadMonitor, [this] {
        return std::make_unique<DownloadMonitorViewModel>(
            DownloadMonitorViewModel::Services{scanEngine(), virusTotal(), scanResults(), log(), remediation()});
    });
}

PowerSources& AppServices::powerSources()
{
    // This maker and the next three use no other service, so a first call creates just the one
    // object.
    return lazily(m_powerSources, [] { return PowerSources::createSystem(); });
}

HostStatistics& AppServices::hostStatistics()
{
    return lazily(m_hostStatistics, [] { return HostStatistics::createSystem(); });
}

DeviceInfo& AppServices::deviceInfo()
{
    return lazily(m_deviceInfo, [] { return DeviceInfo::createSystem(); });
}

Permissions& AppServices::permissions()
{
    return lazily(m_permissions, [] { return Permissions::createSystem(); });
}

const std::shared_ptr<WifiInterface>& AppServices::wifi()
{
    // Written out because lazily() takes a unique_ptr slot. The radio is held by shared_ptr so
    // that background work with its own copy of the pointer keeps it alive after this object has
    // let go. Should the maker return null, the next call tries again.
    Q_ASSERT(isMainThread());
    if (!m_wifi)
        m_wifi = makeNetworkManagerWifi();
    return m_wifi;
}

void AppServices::provideTo(QQmlEngine& engine)
{
    // The lambdas capture this, so the engine must not look up a service after this object is
    // destroyed; main() declares the services before the engine, which therefore goes first. Each
    // lambda spells out its reference return type, since a deduced one would drop the reference
    // and ask for a copy. The secret store, the notifications and the VirusTotal client have no
    // entry here.
    QmlServices& services = QmlServices::of(engine);
    services.provide<const AppConfig>(m_config);
    services.provide<AuthClient>([this]() -> AuthClient& { return auth(); });
    services.provide<ScanEngine>([this]() -> ScanEngine& { return scanEngine(); });
    services.provide<ScanResultsDatabase>([this]() -> ScanResultsDatabase& { return scanResults(); });
    services.provide<LogManager>([this]() -> LogManager& { return log(); });
    services.provide<RemediationTriggerManager>([this]() -> RemediationTriggerManager& { return remediation(); });
    services.provide<ScheduledScanManager>([this]() -> ScheduledScanManager& { return scheduledScans(); });
    services.provide<URLScannerClient>([this]() -> URLScannerClient& { return urlScanner(); });
    services.provide<RecaptchaService>([this]() -> RecaptchaService& { return recaptcha(); });
    services.provide<VirusTotalKeyStore>([this]() -> VirusTotalKeyStore& { return virusTotalKeys(); });
    services.provide<TimeSource>(TimeSource::system());
    services.provide<DeepfakeAnalyzer>([this]() -> DeepfakeAnalyzer& { return deepfakeAnalyzer(); });
    services.provide<NetworkMonitor>([this]() -> NetworkMonitor& { return networkMonitor(); });
    services.provide<RansomwareShield>([this]() -> RansomwareShield& { return ransomwareShield(); });
    services.provide<DownloadMonitorViewModel>([this]() -> DownloadMonitorViewModel& { return downloadMonitor(); });
    services.provide<PowerSources>([this]() -> PowerSources& { return powerSources(); });
    services.provide<HostStatistics>([this]() -> HostStatistics& { return hostStatistics(); });
    services.provide<DeviceInfo>([this]() -> DeviceInfo& { return deviceInfo(); });
    services.provide<Permissions>([this]() -> Permissions& { return permissions(); });
    services.provide<std::shared_ptr<WifiInterface>>([this]() -> std::shared_ptr<WifiInterface>& {
        // Called only to fill m_wifi: it returns a reference to const, while this entry is
        // registered for the non-const pointer, so the member itself is returned.
        wifi();
        return m_wifi;
    });
    services.provide<const WirelessSources>(m_wirelessSources);
}
