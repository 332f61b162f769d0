#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Addresses and keys of outside endpoints that the build fixes. Each has a build-time default
// and can be overridden by an environment variable (VENDRAKE_*), so that tests and ./run can
// point the app at local servers. Plain http:// is accepted only for loopback hosts; an
// override that is not acceptable is ignored with a console line and the default stays.
struct AppConfig {
    // The maker's REST backend ("/api/auth/login", ...).
    QUrl flaskAPIURL;
    // The sign-in service the AuthClient speaks to.
    QUrl authServiceURL;
    // The token page: the script it loads, the base address it is loaded under, its site key.
    QUrl recaptchaScriptURL;
    QUrl recaptchaBaseURL;
    QString recaptchaSiteKey;
    // How long the token page may take before the request counts as failed.
    int recaptchaTimeoutMs = 15000;
    // VirusTotal public API v3.
    QUrl virusTotalAPIBase;
    // How long to wait before asking again about an analysis that is still running.
    int virusTotalPollDelayMs = 3000;
    // The threat-keyword list of the address check.
    QUrl threatKeywordListURL;
    // The help screen's targets: the maker's main site (its pages are paths below it), the
    // product's site, the maker's second site, and the support contacts. The phone number is
    // shown as configured ("800-555-0142") and dialled as its digits alone.
    QUrl mainWebsiteURL;
    QUrl appManualURL;
    QUrl manageDevicesURL;
    QString supportEmailAddress;
    QString supportPhoneNumber;
    QString supportPhoneDialDigits;
    // How much of one file the scan's content layers read at most; the rest of a longer file is
    // not read, and its report says so (VENDRAKE_MAX_SCAN_BYTES, a positive number of bytes).
    qint64 maxScanBytes = defaultMaxScanBytes;
    static constexpr qint64 defaultMaxScanBytes = qint64(256) * 1024 * 1024;
    // Where the local account server listens by default.
    QString accountServerHost;
    quint16 accountServerPort = 0;
    // The wireless tools' measurements. The speed test: a fast-answering page timed for the
    // latency, large files for the download (only the first two are read), an echo service that
    // takes a POST body at "/post". The connection-quality test's four secure home pages, and the
    // DNS checker's three names. Lists are overridden as one variable, entries separated by
    // commas; one unacceptable entry drops the whole override.
    QUrl speedTestLatencyURL;
    QList<QUrl> speedTestFileURLs;
    QUrl speedTestUploadURL;
    QList<QUrl> connectionQualityTargets;
    QStringList dnsTestNames;

    // The build's defaults with the environment's overrides, as the environment is now. The app
    // reads it once at start-up and hands it to the services that need it.
    static AppConfig fromEnvironment();

    // https, or http to a loopback host.
    static bool isAcceptableURL(const QUrl& url);
};
