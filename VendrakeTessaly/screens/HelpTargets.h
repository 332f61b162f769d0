#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Where the help screen's rows lead, built from the configuration. A contact whose address
// does not make a plain "mailto:" or "tel:" link gives an empty URL, and its row does nothing.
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
    static HelpTargets* create(QQmlEngine*, QJSEngine*);

    static QUrl manageDevicesURL();
    static QUrl appManualURL();
    static QUrl mainWebsiteURL();
    static QUrl helpCenterURL();
    static QUrl privacyPolicyURL();
    static QUrl reportBugURL();
    static QString supportEmailAddress();
    static QString supportPhoneNumber();
    static QUrl emailURL();
    static QUrl phoneURL();

private:
    HelpTargets() = default;
};
