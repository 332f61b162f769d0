#include "screens/HelpTargets.h"

#include "app/QmlSingleton.h"
#include "platform/AppConfig.h"

namespace {

QUrl mainWebsitePage(const QString& path)
{
    // The site may be configured with a trailing "/" (a root path QUrl will not strip).
    QString site = AppConfig::current().mainWebsiteURL.toString();
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return QUrl(site + path);
}

// "mailto:" or "tel:" and the text, when that is a link with nothing else in it: a "?" in a
// configured address would otherwise fill in a subject, body or other fields of the message.
QUrl contactLink(const QString& scheme, const QString& target)
{
    if (target.isEmpty())
        return {};
    const QUrl url(scheme + target, QUrl::StrictMode);
    if (!url.isValid() || url.hasQuery() || url.hasFragment() || url.path() != target)
        return {};
    return url;
}

} // namespace

HelpTargets* HelpTargets::create(QQmlEngine*, QJSEngine*)
{
    static auto* instance = new HelpTargets;
    return qmlSingleton(*instance);
}

QUrl HelpTargets::manageDevicesURL()
{
    return AppConfig::current().manageDevicesURL;
}

QUrl HelpTargets::appManualURL()
{
    return AppConfig::current().appManualURL;
}

QUrl HelpTargets::mainWebsiteURL()
{
    return AppConfig::current().mainWebsiteURL;
}

QUrl HelpTargets::helpCenterURL()
{
    return mainWebsitePage(QStringLiteral("/general-5"));
}

QUrl HelpTargets::privacyPolicyURL()
{
    return mainWebsitePage(QStringLiteral("/privacy-policy"));
}

QUrl HelpTargets::reportBugURL()
{
    return mainWebsitePage(QStringLiteral("/report"));
}

QString HelpTargets::supportEmailAddress()
{
    return AppConfig::current().supportEmailAddress;
}

QString HelpTargets::supportPhoneNumber()
{
    return AppConfig::current().supportPhoneNumber;
}

QUrl HelpTargets::emailURL()
{
    return contactLink(QStringLiteral("mailto:"), AppConfig::current().supportEmailAddress);
}

QUrl HelpTargets::phoneURL()
{
    return contactLink(QStringLiteral("tel:"), AppConfig::current().supportPhoneDialDigits);
}
