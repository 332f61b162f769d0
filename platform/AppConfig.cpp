/*
 * Fills an AppConfig from environment variables, with a built-in default behind each one it reads.
 * The helpers read one variable apiece: numbers and URLs that fail their check are reported on the
 * console and replaced by the default, while plain text is taken as it is. URL overrides, single
 * or in a list, pass through isAcceptableURL, which keeps unencrypted http on this machine.
 * fromEnvironment works in order, because the port shapes the local server address, and that
 * address is the base for several later defaults.
 */
#include "platform/AppConfig.h"

#include "AppConfigDefaults.h"
#include "platform/Console.h"

#include <QHostAddress>

#include <utility>

namespace {

// A variable that is set but empty fails the number parse, so it is reported and gives the
// default, unlike an unset one, which gives it silently.
quint16 serverPort()
{
    if (!qEnvironmentVariableIsSet("VENDRAKE_SERVER_PORT"))
        return VENDRAKE_DEFAULT_SERVER_PORT;
    bool ok = false;
    // Parsed wider than a port so that the range test comes before the narrowing: 70000 is refused
    // here, whereas a direct cast to quint16 would turn it into 4464.
    const uint port = qEnvironmentVariable("VENDRAKE_SERVER_PORT").toUInt(&ok);
    if (ok && port > 0 && port < 65536)
        return quint16(port);
    console(QStringLiteral("⚠️ [AppConfig] Ignoring VENDRAKE_SERVER_PORT: not a port number"));
    return VENDRAKE_DEFAULT_SERVER_PORT;
}

// Unset and empty both give the fallback without a message. The fallback itself is not checked, so
// callers must pass an acceptable address.
QUrl urlSetting(const char* envName, const QString& fallback)
{
    const QByteArray raw = qgetenv(envName);
    if (raw.isEmpty())
        return QUrl(fallback);
    // Strict parsing makes a malformed address invalid instead of repairing it, and
    // isAcceptableURL then refuses it.
    const QUrl url(QString::fromUtf8(raw), QUrl::StrictMode);
    if (!AppConfig::isAcceptableURL(url)) {
        console(QStringLiteral("⚠️ [AppConfig] Ignoring %1: only https:// addresses, or http:// to this machine, are accepted")
                    .arg(QString::fromLatin1(envName)));
        return QUrl(fallback);
    }
    return url;
}

// Zero is accepted; negative values, text and numbers too large for an int are reported and
// replaced by the fallback.
int millisecondsSetting(const char* envName, int fallback)
{
    if (!qEnvironmentVariableIsSet(envName))
        return fallback;
    bool ok = false;
    const int value = qEnvironmentVariable(envName).toInt(&ok);
    if (ok && value >= 0)
        return value;
    console(QStringLiteral("⚠️ [AppConfig] Ignoring %1: not a number of milliseconds").arg(QString::fromLatin1(envName)));
    return fallback;
}

// All or nothing: one unacceptable entry empties the whole result, so a list is never used in
// part. Entries are trimmed, which allows spaces after the commas.
QList<QUrl> urlList(const QStringList& entries)
{
    QList<QUrl> urls;
    for (const QString& entry : entries) {
        const QUrl url(entry.trimmed(), QUrl::StrictMode);
        if (!AppConfig::isAcceptableURL(url))
            return {};
        urls.append(url);
    }
    return urls;
}

// The defaults go through urlList too, so a single unacceptable default would leave the setting
// empty.
QList<QUrl> urlListSetting(const char* envName, const QStringList& fallback)
{
    if (!qEnvironmentVariableIsSet(envName))
        return urlList(fallback);
    const QList<QUrl> urls = urlList(qEnvironmentVariable(envName).split(QLatin1Char(','), Qt::SkipEmptyParts));
    // Empty means either a refused entry or no entries at all, as with a value of "" or ",".
    if (urls.isEmpty()) {
        console(QStringLiteral("⚠️ [AppConfig] Ignoring %1: only https:// addresses, or http:// to this machine, are accepted")
                    .arg(QString::fromLatin1(envName)));
        return urlList(fallback);
    }
    return urls;
}

// Unlike millisecondsSetting, this refuses zero.
qint64 byteCountSetting(const char* envName, qint64 fallback)
{
    if (!qEnvironmentVariableIsSet(envName))
        return fallback;
    bool ok = false;
    const qint64 value = qEnvironmentVariable(envName).trimmed().toLongLong(&ok);
    if (ok && value > 0)
        return value;
    console(QStringLiteral("⚠️ [AppConfig] Ignoring %1: not a positive number of bytes").arg(QString::fromLatin1(envName)));
    return fallback;
}

// A variable set to nothing yields an empty text, not the fallback, so a setting can be blanked on
// purpose.
QString textSetting(const char* envName, const QString& fallback)
{
    return qEnvironmentVariableIsSet(envName) ? qEnvironmentVariable(envName) : fallback;
}

} // namespace

AppConfig AppConfig::fromEnvironment()
{
    AppConfig c;
    c.accountServerHost = QStringLiteral("127.0.0.1");
    c.accountServerPort = serverPort();

    // Every address of the account server follows VENDRAKE_SERVER_URL (by default the local
    // server on its port) unless overridden itself.
    const QString localServer = QStringLiteral("http://%1:%2").arg(c.accountServerHost).arg(c.accountServerPort);
    QString serverBase = urlSetting("VENDRAKE_SERVER_URL", localServer).toString();
    while (serverBase.endsWith(QLatin1Char('/')))
        serverBase.chop(1);

    c.flaskAPIURL = urlSetting("VENDRAKE_FLASK_API_URL", serverBase);
    c.authServiceURL = urlSetting("VENDRAKE_AUTH_URL", serverBase + QStringLiteral("/auth/v1"));
    c.recaptchaScriptURL = urlSetting("VENDRAKE_RECAPTCHA_SCRIPT_URL", serverBase + QStringLiteral("/recaptcha/api.js"));
    c.recaptchaBaseURL = urlSetting("VENDRAKE_RECAPTCHA_BASE_URL", serverBase + QStringLiteral("/"));
    // A site key has the published form: 40 letters, digits and underscores.
    c.recaptchaSiteKey = textSetting("VENDRAKE_RECAPTCHA_SITE_KEY", QStringLiteral("vendrake_tessaly_local_token_page_key_01"));
    c.recaptchaTimeoutMs = millisecondsSetting("VENDRAKE_RECAPTCHA_TIMEOUT_MS", 15000);
    c.virusTotalAPIBase = urlSetting("VENDRAKE_VIRUSTOTAL_API_BASE", QStringLiteral("https://www.virustotal.com/api/v3"));
    c.virusTotalPollDelayMs = millisecondsSetting("VENDRAKE_VIRUSTOTAL_POLL_DELAY_MS", 3000);
    c.maxScanBytes = byteCountSetting("VENDRAKE_MAX_SCAN_BYTES", defaultMaxScanBytes);
    c.threatKeywordListURL = urlSetting("VENDRAKE_KEYWORD_LIST_URL", serverBase + QStringLiteral("/threat-keywords.txt"));
    c.mainWebsiteURL = urlSetting("VENDRAKE_MAIN_WEBSITE_URL", QStringLiteral("https://www.vendrake.com"));
    c.appManualURL = urlSetting("VENDRAKE_APP_MANUAL_URL", QStringLiteral("https://tessaly.vendrake.com"));
    c.manageDevicesURL = urlSetting("VENDRAKE_MANAGE_DEVICES_URL", QStringLiteral("https://www.vendrake.org"));
    c.supportEmailAddress = textSetting("VENDRAKE_SUPPORT_EMAIL", QStringLiteral("support@vendrake.com"));
    c.supportPhoneNumber = textSetting("VENDRAKE_SUPPORT_PHONE", QStringLiteral("800-555-0142"));
    c.speedTestLatencyURL = urlSetting("VENDRAKE_SPEEDTEST_LATENCY_URL", QStringLiteral("https://www.google.com"));
    c.speedTestFileURLs = urlListSetting("VENDRAKE_SPEEDTEST_FILE_URLS",
        {QStringLiteral("https://speed.cloudflare.com/__down?bytes=25000000"), QStringLiteral("https://proof.ovh.net/files/10Mb.dat"),
         QStringLiteral("https://nbg1-speed.hetzner.com/100MB.bin")});
    c.speedTestUploadURL = urlSetting("VENDRAKE_SPEEDTEST_UPLOAD_URL", QStringLiteral("https://httpbin.org/post"));
    c.connectionQualityTargets = urlListSetting("VENDRAKE_QUALITY_TARGETS",
        {QStringLiteral("https://www.google.com"), QStringLiteral("https://www.apple.com"), QStringLiteral("https://www.cloudflare.com"),
         QStringLiteral("https://www.amazon.com")});
    c.dnsTestNames = qEnvironmentVariableIsSet("VENDRAKE_DNS_TEST_NAMES")
        ? qEnvironmentVariable("VENDRAKE_DNS_TEST_NAMES").split(QLatin1Char(','), Qt::SkipEmptyParts)
        : QStringList{QStringLiteral("google.com"), QStringLiteral("apple.com"), QStringLiteral("microsoft.com")};
    // Keeps ASCII digits only, so "800-555-0142" gives "8005550142". It has to follow the reading
    // of the phone number, so that an override is reflected too.
    for (const QChar ch : std::as_const(c.supportPhoneNumber))
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            c.supportPhoneDialDigits.append(ch);
    return c;
}

// Accepts https to any named host, and http only to localhost or a loopback address.
bool AppConfig::isAcceptableURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
