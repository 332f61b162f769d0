#pragma once

#include "platform/Published.h"

#include "platform/WifiInterface.h"

#include <QList>
#include <QString>
#include <QVariantList>

// The rows the wireless tools publish, and the wording they share. The colours are the palette's
// names: the screens above look them up, this layer knows no palette.

enum class ToolColour { successGreen, warningAmber, dangerRed, accentBlue, gray };

QString colourName(ToolColour colour);

// One network found by a scan.
struct ScannedNetwork {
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
    QString id;
    QString name;
    QString status;
    QString icon;
    ToolColour color = ToolColour::gray;
    QString details;

    friend bool operator==(const SecurityCheck&, const SecurityCheck&) = default;
};

struct RouterInfoItem {
    QString id;
    QString label;
    QString value;
    QString icon;

    friend bool operator==(const RouterInfoItem&, const RouterInfoItem&) = default;
};

struct SignalMetric {
    QString id;
    QString label;
    QString value;
    QString status;
    ToolColour color = ToolColour::gray;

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

// Replaces a published list of rows. Rows carry fresh ids, so a new list is a change whenever
// either side has rows.
template <class Owner, class Row>
void publishRows(Owner* owner, QList<Row>& field, const QList<Row>& rows, void (Owner::*changed)())
{
    if (field.isEmpty() && rows.isEmpty())
        return;
    field = rows;
    (owner->*changed)();
}

// For QML: each row as a map of its fields, colours by palette name.
QVariantList rowsForQml(const QList<ScannedNetwork>& rows);
QVariantList rowsForQml(const QList<SecurityCheck>& rows);
QVariantList rowsForQml(const QList<RouterInfoItem>& rows);
QVariantList rowsForQml(const QList<SignalMetric>& rows);
