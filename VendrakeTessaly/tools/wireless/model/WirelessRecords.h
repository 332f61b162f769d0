#pragma once

#include "platform/ListModel.h"
#include "platform/Published.h"

#include "platform/WifiInterface.h"

#include <QList>
#include <QString>

// The rows the wireless tools publish, and the wording they share. The colours are the palette's
// names: the screens above look them up, this layer knows no palette.

enum class ToolColour { successGreen, warningAmber, dangerRed, accentBlue, gray };

QString colourName(ToolColour colour);

// One network found by one scan: its id is new with the scan, so rows of two scans never share
// one, even for the same access point.
struct ScannedNetwork {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString ssid MEMBER ssid)
    Q_PROPERTY(QString bssid MEMBER bssid)
    Q_PROPERTY(int rssi MEMBER rssi)
    Q_PROPERTY(QString security MEMBER security)
    Q_PROPERTY(QString channel MEMBER channel)

public:
    QString id;
    QString ssid;
    QString bssid;
    int rssi = -100;
    QString security;
    QString channel;

    friend bool operator==(const ScannedNetwork&, const ScannedNetwork&) = default;
};

// One row of the security analysis.
struct SecurityCheck {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString color READ colorName)
    Q_PROPERTY(QString details MEMBER details)

public:
    QString id;
    QString name;
    QString status;
    QString icon;
    ToolColour color = ToolColour::gray;
    QString details;

    QString colorName() const { return colourName(color); }

    friend bool operator==(const SecurityCheck&, const SecurityCheck&) = default;
};

struct RouterInfoItem {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString icon MEMBER icon)

public:
    QString id;
    QString label;
    QString value;
    QString icon;

    friend bool operator==(const RouterInfoItem&, const RouterInfoItem&) = default;
};

struct SignalMetric {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString color READ colorName)

public:
    QString id;
    QString label;
    QString value;
    QString status;
    ToolColour color = ToolColour::gray;

    QString colorName() const { return colourName(color); }

    friend bool operator==(const SignalMetric&, const SignalMetric&) = default;
};

// "WPA3", "WPA2", "WPA", "WEP", "OWE", "Open" or "Unknown".
QString securityText(WifiSecurity security);
// "2.4GHz", "5GHz", "6GHz"; "Unknown" for a band the tools do not know.
QString bandText(WifiBand band);
// "36 (5GHz)"; "Unknown" without a channel.
QString channelText(const std::optional<WifiChannel>& channel);
// The name for people, "Hidden Network" for a network that hides it.
QString networkName(const QByteArray& ssid);
