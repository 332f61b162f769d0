#include "screens/views/HelpTargets.h"

#include "components/QmlServices.h"

namespace {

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

HelpTargets::HelpTargets(AppConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
{
}

HelpTargets* HelpTargets::create(QQmlEngine* engine, QJSEngine*)
{
    return new HelpTargets(QmlServices::of(*engine).get<const AppConfig>());
}

QUrl HelpTargets::mainWebsitePage(const QString& path) const
{
    // The site may be configured with a trailing "/" (a root path QUrl will not strip).
    QString site = m_config.mainWebsiteURL.toString();
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return QUrl(site + path);
}

QUrl HelpTargets::helpCenterURL() const
{
    return mainWebsitePage(QStringLiteral("/general-5"));
}

QUrl HelpTargets::privacyPolicyURL() const
{
    return mainWebsitePage(QStringLiteral("/privacy-policy"));
}

QUrl HelpTargets::reportBugURL() const
{
    return mainWebsitePage(QStringLiteral("/report"));
}

QUrl HelpTargets::emailURL() const
{
    return contactLink(QStringLiteral("mailto:"), m_config.supportEmailAddress);
}

QUrl HelpTargets::phoneURL() const
{
    return contactLink(QStringLiteral("tel:"), m_config.supportPhoneDialDigits);
}
