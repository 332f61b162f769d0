#include "tools/wireless/model/WirelessRecords.h"

#include <QVariantMap>

QString colourName(ToolColour colour)
{
    switch (colour) {
    case ToolColour::successGreen:
        return QStringLiteral("successGreen");
    case ToolColour::warningAmber:
        return QStringLiteral("warningAmber");
    case ToolColour::dangerRed:
        return QStringLiteral("dangerRed");
    case ToolColour::accentBlue:
        return QStringLiteral("accentBlue");
    case ToolColour::gray:
        break;
    }
    return QStringLiteral("gray");
}

QString securityText(WifiSecurity security)
{
    switch (security) {
    case WifiSecurity::open:
        return QStringLiteral("Open");
    case WifiSecurity::wep:
        return QStringLiteral("WEP");
    case WifiSecurity::wpa:
        return QStringLiteral("WPA");
    case WifiSecurity::wpa2:
        return QStringLiteral("WPA2");
    case WifiSecurity::wpa3:
        return QStringLiteral("WPA3");
    case WifiSecurity::owe:
        return QStringLiteral("OWE");
    case WifiSecurity::unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

QString bandText(WifiBand band)
{
    switch (band) {
    case WifiBand::ghz2_4:
        return QStringLiteral("2.4GHz");
    case WifiBand::ghz5:
        return QStringLiteral("5GHz");
    case WifiBand::ghz6:
        return QStringLiteral("6GHz");
    case WifiBand::unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

QString channelText(const std::optional<WifiChannel>& channel)
{
    if (!channel)
        return QStringLiteral("Unknown");
    return QStringLiteral("%1 (%2)").arg(channel->number).arg(bandText(channel->band));
}

QString networkName(const QByteArray& ssid)
{
    return ssidIsHidden(ssid) ? QStringLiteral("Hidden Network") : ssidText(ssid);
}

QVariantList rowsForQml(const QList<ScannedNetwork>& rows)
{
    QVariantList list;
    for (const ScannedNetwork& row : rows)
        list.append(QVariantMap{{QStringLiteral("id"), row.id},
                                {QStringLiteral("ssid"), row.ssid},
                                {QStringLiteral("bssid"), row.bssid},
                                {QStringLiteral("rssi"), row.rssi},
                                {QStringLiteral("security"), row.security},
                                {QStringLiteral("channel"), row.channel}});
    return list;
}

QVariantList rowsForQml(const QList<SecurityCheck>& rows)
{
    QVariantList list;
    for (const SecurityCheck& row : rows)
        list.append(QVariantMap{{QStringLiteral("id"), row.id},
                                {QStringLiteral("name"), row.name},
                                {QStringLiteral("status"), row.status},
                                {QStringLiteral("icon"), row.icon},
                                {QStringLiteral("color"), colourName(row.color)},
                                {QStringLiteral("details"), row.details}});
    return list;
}

QVariantList rowsForQml(const QList<RouterInfoItem>& rows)
{
    QVariantList list;
    for (const RouterInfoItem& row : rows)
        list.append(QVariantMap{{QStringLiteral("id"), row.id},
                                {QStringLiteral("label"), row.label},
                                {QStringLiteral("value"), row.value},
                                {QStringLiteral("icon"), row.icon}});
    return list;
}

QVariantList rowsForQml(const QList<SignalMetric>& rows)
{
    QVariantList list;
    for (const SignalMetric& row : rows)
        list.append(QVariantMap{{QStringLiteral("id"), row.id},
                                {QStringLiteral("label"), row.label},
                                {QStringLiteral("value"), row.value},
                                {QStringLiteral("status"), row.status},
                                {QStringLiteral("color"), colourName(row.color)}});
    return list;
}
