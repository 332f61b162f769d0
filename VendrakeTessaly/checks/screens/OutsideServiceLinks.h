#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Where the outside-service pages and the key setup send the user's browser. Constant
// addresses of the program; the domain names the pages show are the hosts of these links, so
// what a label names is where its button leads.
class OutsideServiceLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl virusTotal READ virusTotal CONSTANT)
    Q_PROPERTY(QString virusTotalHost READ virusTotalHost CONSTANT)
    Q_PROPERTY(QUrl virusTotalSignUp READ virusTotalSignUp CONSTANT)
    Q_PROPERTY(QUrl haveIBeenPwned READ haveIBeenPwned CONSTANT)
    Q_PROPERTY(QUrl cveList READ cveList CONSTANT)
    Q_PROPERTY(QUrl publicIPLookup READ publicIPLookup CONSTANT)
    Q_PROPERTY(QString publicIPLookupHost READ publicIPLookupHost CONSTANT)

public:
    explicit OutsideServiceLinks(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    static QUrl virusTotal() { return QUrl(QStringLiteral("https://www.virustotal.com/")); }
    static QString virusTotalHost() { return virusTotal().host(); }
    static QUrl virusTotalSignUp() { return QUrl(QStringLiteral("https://www.virustotal.com/gui/join-us")); }
    static QUrl haveIBeenPwned() { return QUrl(QStringLiteral("https://haveibeenpwned.com/")); }
    static QUrl cveList() { return QUrl(QStringLiteral("https://www.cve.org/")); }
    static QUrl publicIPLookup() { return QUrl(QStringLiteral("https://whatismyipaddress.com/")); }
    static QString publicIPLookupHost() { return publicIPLookup().host(); }
};
