/*
 * Scores the Wi-Fi link the device is joined to by adding up points from separate checks, each
 * shown as a row. analyzeSecurity() resets the rows and error, then reads the link and VPN state
 * on a background thread, where analyse() builds rows and total together. finish() takes them over
 * on the main thread and derives the level from the total. Without a link there is no score, only
 * an error text.
 */
#include "tools/wireless/model/WiFiSecurityViewModel.h"

#include "platform/MainThread.h"
#include "platform/Uuid.h"

#include <QPointer>

namespace {

// The outcome of one check: the texts, icon and colour go into its row, while the points count
// only towards the total.
struct Rated {
    QString status;
    QString icon;
    ToolColour color;
    QString details;
    int points;
};

const QString lockIcon = QStringLiteral("lock.fill");
const QString warningIcon = QStringLiteral("exclamationmark.triangle.fill");

// Cases that return skip the end of the function; unknown breaks out to it, and so would a value
// no case names. OWE gets half the points of WPA2 although both show a lock.
Rated encryption(WifiSecurity security)
{
    switch (security) {
    case WifiSecurity::wpa3:
        return {QStringLiteral("✅ WPA3"), lockIcon, ToolColour::successGreen, QStringLiteral("Strongest encryption available"), 25};
    case WifiSecurity::wpa2:
        return {QStringLiteral("⚠️ WPA2"), lockIcon, ToolColour::warningAmber, QStringLiteral("Secure but consider upgrading to WPA3"), 20};
    case WifiSecurity::owe:
        return {QStringLiteral("⚠️ OWE"), lockIcon, ToolColour::warningAmber,
                QStringLiteral("Encrypted, but anyone can join - prefer WPA2 or WPA3"), 10};
    case WifiSecurity::wpa:
        return {QStringLiteral("❌ WPA"), warningIcon, ToolColour::dangerRed, QStringLiteral("Outdated encryption - upgrade to WPA2 or WPA3"), 5};
    case WifiSecurity::wep:
        return {QStringLiteral("❌ WEP"), warningIcon, ToolColour::dangerRed, QStringLiteral("Weak encryption - upgrade immediately"), 5};
    case WifiSecurity::open:
        return {QStringLiteral("❌ Open"), warningIcon, ToolColour::dangerRed, QStringLiteral("No encryption - network is vulnerable"), 0};
    case WifiSecurity::unknown:
        break;
    }
    // Flags that fit no known scheme say nothing about the network: never rate them as open.
    return {QStringLiteral("⚠️ Unknown"), warningIcon, ToolColour::warningAmber, QStringLiteral("Encryption could not be determined"), 0};
}

// Both bounds are inclusive: -50 earns 15 points, -51 and -70 earn 10, -71 earns 5. Even the
// weakest signal keeps 5.
Rated signal(int rssi)
{
    if (rssi >= -50)
        return {QStringLiteral("✅ Excellent"), QStringLiteral("wifi"), ToolColour::successGreen, QStringLiteral("Strong signal reduces interference risks"), 15};
    if (rssi >= -70)
        return {QStringLiteral("⚠️ Fair"), QStringLiteral("wifi"), ToolColour::warningAmber, QStringLiteral("Adequate signal but room for improvement"), 10};
    return {QStringLiteral("❌ Weak"), QStringLiteral("wifi.slash"), ToolColour::dangerRed, QStringLiteral("Weak signal increases security risks"), 5};
}

// Hidden is decided first, so only a visible name is compared with the router makers. Hidden and
// custom names earn the same 15 points; a default name costs 10 of them.
Rated name(const QByteArray& ssid)
{
    if (ssidIsHidden(ssid))
        return {QStringLiteral("✅ Hidden"), QStringLiteral("eye.slash.fill"), ToolColour::successGreen, QStringLiteral("SSID is hidden from broadcast"), 15};
    if (WiFiSecurityViewModel::isDefaultRouterName(ssidText(ssid)))
        return {QStringLiteral("⚠️ Default"), QStringLiteral("exclamationmark.circle.fill"), ToolColour::warningAmber,
                QStringLiteral("Using default router name - consider changing"), 5};
    return {QStringLiteral("✅ Custom"), QStringLiteral("checkmark.circle.fill"), ToolColour::successGreen, QStringLiteral("Custom network name configured"), 15};
}

// Without a channel or a known band there is nothing to rate: the caller then adds neither row nor
// points, which lowers the highest reachable total from 90 to 80.
std::optional<Rated> band(const std::optional<WifiChannel>& channel)
{
    const QString icon = QStringLiteral("antenna.radiowaves.left.and.right");
    if (!channel)
        return std::nullopt;
    switch (channel->band) {
    case WifiBand::ghz5:
    case WifiBand::ghz6:
        return Rated{QStringLiteral("✅ ") + bandText(channel->band), icon, ToolColour::successGreen,
                     QStringLiteral("Using less congested %1 band").arg(bandText(channel->band)), 10};
    case WifiBand::ghz2_4:
        return Rated{QStringLiteral("⚠️ 2.4GHz"), icon, ToolColour::warningAmber, QStringLiteral("Consider using 5GHz for better security"), 5};
    case WifiBand::unknown:
        break;
    }
    return std::nullopt;
}

// The widest swing beside encryption's: without a VPN the total can reach 70 at most.
Rated vpn(bool active)
{
    if (active)
        return {QStringLiteral("✅ Active"), QStringLiteral("lock.shield.fill"), ToolColour::successGreen, QStringLiteral("VPN is protecting your connection"), 20};
    return {QStringLiteral("⚠️ Inactive"), QStringLiteral("lock.open.fill"), ToolColour::warningAmber, QStringLiteral("Consider using a VPN for extra security"), 0};
}

} // namespace

WiFiSecurityViewModel::WiFiSecurityViewModel(std::shared_ptr<WifiInterface> wifi, QObject* parent)
    : QObject(parent)
    , m_wifi(std::move(wifi))
{
}

// Needs no model instance, so the background job can call it. The highest total is 25 + 15 + 15 +
// 10 + 20 + 5 = 90. For example, WPA2 at -60 with a custom name on 5 GHz and no VPN gives 20 + 10
// + 15 + 10 + 0 + 5 = 60, which is Fair.
WiFiSecurityViewModel::Analysis WiFiSecurityViewModel::analyse(const WifiLink& link, bool vpnActive)
{
    Analysis analysis;
    // Row and points are added in one step, so the total always matches the rows shown.
    const auto add = [&analysis](const QString& checkName, const Rated& rated) {
        analysis.checks.append({uuidText(), checkName, rated.status, rated.icon, rated.color, rated.details});
        analysis.score += rated.points;
    };
    add(QStringLiteral("Encryption"), encryption(link.network.security));
    add(QStringLiteral("Signal Strength"), signal(link.network.rssi));
    add(QStringLiteral("Network Name"), name(link.network.ssid));
    if (const auto rated = band(link.network.channel))
        add(QStringLiteral("Frequency Band"), *rated);
    add(QStringLiteral("VPN Protection"), vpn(vpnActive));
    add(QStringLiteral("DNS Security"),
        {QStringLiteral("⚠️ Standard"), QStringLiteral("network"), ToolColour::warningAmber, QStringLiteral("Consider using encrypted DNS (DoH/DoT)"), 5});
    return analysis;
}

// Tested from the top down, so the first bound reached decides: 85 is Excellent, 84 is Good, 49 is
// Poor. With a top total of 90, Excellent leaves room to lose just 5 points.
QString WiFiSecurityViewModel::securityLevelFor(int score)
{
    if (score >= 85)
        return QStringLiteral("Excellent");
    if (score >= 70)
        return QStringLiteral("Good");
    if (score >= 50)
        return QStringLiteral("Fair");
    return QStringLiteral("Poor");
}

bool WiFiSecurityViewModel::isDefaultRouterName(const QString& name)
{
    static const QStringList makers{QStringLiteral("NETGEAR"), QStringLiteral("LINKSYS"), QStringLiteral("TP-LINK"),
                                    QStringLiteral("D-LINK"),  QStringLiteral("ASUS"),    QStringLiteral("BELKIN"),
                                    QStringLiteral("ATT"),     QStringLiteral("XFINITY"), QStringLiteral("SPECTRUM")};
    // Upper-casing first makes the search ignore case, as the makers are listed in capitals; a
    // match anywhere counts, so "home-netgear42" is a default name too.
    const QString upper = name.toUpper();
    return std::any_of(makers.cbegin(), makers.cend(), [&upper](const QString& maker) { return upper.contains(maker); });
}

void WiFiSecurityViewModel::analyzeSecurity()
{
    // Score and level are not reset here: they keep the last result until another analysis
    // succeeds.
    publish(this, m_isAnalyzing, true, &WiFiSecurityViewModel::isAnalyzingChanged);
    m_securityChecks.clear();
    publish(this, m_errorMessage, QString(), &WiFiSecurityViewModel::errorMessageChanged);

    // The guarded pointer is only carried through this thread and tested on the main one, where
    // the model lives; the shared interface stays alive for the job even if the model goes.
    runInBackground([wifi = m_wifi, self = QPointer(this)] {
        std::optional<Analysis> analysis;
        QString error;
        const auto link = wifi->currentLink();
        // The VPN is asked about only once a link is found, since its points mean nothing without
        // one.
        if (const auto* joined = std::get_if<WifiLink>(&link))
            analysis = analyse(*joined, wifi->vpnActive());
        else
            error = QStringLiteral("Not connected to WiFi or Permission missing");
        onMain([self, analysis, error] {
            if (self)
                self->finish(analysis, error);
        });
    });
}

void WiFiSecurityViewModel::finish(const std::optional<Analysis>& analysis, const QString& error)
{
    // The presence of an analysis decides, not the error text, so a total of any size counts as a
    // result.
    if (analysis) {
        m_securityChecks.reset(analysis->checks);
        publish(this, m_overallSecurityScore, analysis->score, &WiFiSecurityViewModel::overallSecurityScoreChanged);
        publish(this, m_securityLevel, securityLevelFor(analysis->score), &WiFiSecurityViewModel::securityLevelChanged);
    } else {
        publish(this, m_errorMessage, error, &WiFiSecurityViewModel::errorMessageChanged);
    }
    // Cleared last on both paths, so whoever reacts to the end of the analysis finds the rows,
    // score and level, or the error, already in place.
    publish(this, m_isAnalyzing, false, &WiFiSecurityViewModel::isAnalyzingChanged);
}
