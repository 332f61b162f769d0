#pragma once

#include "platform/AppConfig.h"
#include "tools/wireless/model/WirelessSources.h"

#include <functional>
#include <memory>

class AuthClient;
class DeepfakeAnalyzer;
class DeviceInfo;
class DownloadMonitorViewModel;
class HostStatistics;
class LogManager;
class NetworkMonitor;
class Permissions;
class PowerSources;
class QQmlEngine;
class RansomwareShield;
class RecaptchaService;
class RemediationTriggerManager;
class ScanEngine;
class ScanResultsDatabase;
class ScheduledScanManager;
class SecretStore;
class TokenPage;
class URLScannerClient;
class UserNotifications;
class VirusTotalKeyStore;
class VirusTotalService;
class WifiInterface;

// Every service of the running app, one of each, owned here: the sign-in client, the scan
// engine with its VirusTotal client and key store, the results store, the log, the remediation
// manager, the scheduled scans, the threat-keyword client, the image check's analyser and the
// token service.
//
// Start-up makes only what must exist from the start (the sign-in client, which starts reading
// the kept session, and the remediation manager the screens read); every other service is made
// when it is first asked for, as its owner expects (the keyword list is downloaded when the
// first dashboard asks for the client; the scheduled scans ask for notification permission when
// activation first looks at them). Services are made and asked for on the main thread; they
// are destroyed in the reverse order of their dependencies.
//
// Tests make an AppServices of their own with a configuration pointing at their local servers,
// or build just the services they test.
class AppServices {
public:
    using TokenPageFactory = std::function<std::unique_ptr<TokenPage>()>;

    // makeTokenPage: where the token service's pages come from (the browser engine's by default).
    explicit AppServices(AppConfig config, TokenPageFactory makeTokenPage = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    const AppConfig& config() const { return m_config; }

    SecretStore& secrets();
    UserNotifications& notifications();
    AuthClient& auth();
    VirusTotalKeyStore& virusTotalKeys();
    VirusTotalService& virusTotal();
    ScanEngine& scanEngine();
    ScanResultsDatabase& scanResults();
    LogManager& log();
    RemediationTriggerManager& remediation();
    ScheduledScanManager& scheduledScans();
    URLScannerClient& urlScanner();
    DeepfakeAnalyzer& deepfakeAnalyzer();
    RecaptchaService& recaptcha();
    // The real-time monitors: made when a screen first asks for one, then kept running (when
    // switched on) after their screens close.
    NetworkMonitor& networkMonitor();
    RansomwareShield& ransomwareShield();
    DownloadMonitorViewModel& downloadMonitor();
    // What the system tools read of the machine.
    PowerSources& powerSources();
    HostStatistics& hostStatistics();
    DeviceInfo& deviceInfo();
    Permissions& permissions();
    // The Wi-Fi radio, shared with the wireless tools' background work.
    const std::shared_ptr<WifiInterface>& wifi();

    // Lets the screens of this engine reach the services (each still made on first use).
    void provideTo(QQmlEngine& engine);

private:
    template <class T, class Make> T& lazily(std::unique_ptr<T>& slot, Make make);

    const AppConfig m_config;
    TokenPageFactory m_makeTokenPage;

    // In the order of their dependencies: each is destroyed before what it uses.
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<UserNotifications> m_notifications;
    std::unique_ptr<AuthClient> m_auth;
    std::unique_ptr<VirusTotalKeyStore> m_virusTotalKeys;
    std::unique_ptr<VirusTotalService> m_virusTotal;
    std::unique_ptr<ScanEngine> m_scanEngine;
    std::unique_ptr<ScanResultsDatabase> m_scanResults;
    std::unique_ptr<LogManager> m_log;
    std::unique_ptr<RemediationTriggerManager> m_remediation;
    std::unique_ptr<ScheduledScanManager> m_scheduledScans;
    std::unique_ptr<URLScannerClient> m_urlScanner;
    std::unique_ptr<DeepfakeAnalyzer> m_deepfakeAnalyzer;
    std::unique_ptr<RecaptchaService> m_recaptcha;
    std::unique_ptr<NetworkMonitor> m_networkMonitor;
    std::unique_ptr<RansomwareShield> m_ransomwareShield;
    std::unique_ptr<DownloadMonitorViewModel> m_downloadMonitor;
    std::unique_ptr<PowerSources> m_powerSources;
    std::unique_ptr<HostStatistics> m_hostStatistics;
    std::unique_ptr<DeviceInfo> m_deviceInfo;
    std::unique_ptr<Permissions> m_permissions;
    std::shared_ptr<WifiInterface> m_wifi;
    // The machine's resolver and Bluetooth radio, made afresh for each wireless tool screen.
    const WirelessSources m_wirelessSources;
};
