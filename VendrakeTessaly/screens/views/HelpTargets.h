#pragma once

#include "platform/AppConfig.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Where the help screen's rows lead, built from the configuration. A contact whose address
// does not make a plain "mailto:" or "tel:" link gives an empty URL, and its row does nothing.
// QML gets one per engine, built from the configuration the engine's owner provided.
class HelpTargets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl manageDevicesURL READ manageDevicesURL CONSTANT)
    Q_PROPERTY(QUrl appManualURL READ appManualURL CONSTANT)
    Q_PROPERTY(QUrl mainWebsiteURL READ mainWebsiteURL CONSTANT)
    Q_PROPERTY(QUrl helpCenterURL READ helpCenterURL CONSTANT)
    Q_PROPERTY(QUrl privacyPolicyURL READ privacyPolicyURL CONSTANT)
    Q_PROPERTY(QUrl reportBugURL READ reportBugURL CONSTANT)
    Q_PROPERTY(QString supportEmailAddress READ supportEmailAddress CONSTANT)
    Q_PROPERTY(QString supportPhoneNumber READ supportPhoneNumber CONSTANT)
    Q_PROPERTY(QUrl emailURL READ emailURL CONSTANT)
    Q_PROPERTY(QUrl phoneURL READ phoneURL CONSTANT)

public:
    explicit HelpTargets(AppConfig config, QObject* parent = nullptr);
    static HelpTargets* create(QQmlEngine* engine, QJSEngine*);

    QUrl manageDevicesURL() const { return m_config.manageDevicesURL; }
    QUrl appManualURL() const { return m_config.appManualURL; }
    QUrl mainWebsiteURL() const { return m_config.mainWebsiteURL; }
    QUrl helpCenterURL() const;
    QUrl privacyPolicyURL() const;
    QUrl reportBugURL() const;
    QString supportEmailAddress() const { return m_config.supportEmailAddress; }
    QString supportPhoneNumber() const { return m_config.supportPhoneNumber; }
    QUrl emailURL() const;
    QUrl phoneURL() const;

private:
    QUrl mainWebsitePage(const QString& path) const;

    const AppConfig m_config;
};
