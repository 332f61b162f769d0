/*
 * Turns the enum values and raw name bytes of Wi-Fi readings into the fixed English words that the
 * wireless tools' rows show. No function here keeps state. The rows' color property reads
 * colourName(), so its spellings are keys as well as text: the screens look colours up by them.
 */
#include "tools/wireless/model/WirelessRecords.h"

QString colourName(ToolColour colour)
{
    // The switch has no default, so a compiler that checks enum switches can point out a new
    // enumerator; gray and out-of-range values leave it and share the return below.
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
    // The first arg() fills %1 and the second %2, so channel 1 on ghz2_4 reads "1 (2.4GHz)".
    return QStringLiteral("%1 (%2)").arg(channel->number).arg(bandText(channel->band));
}

QString networkName(const QByteArray& ssid)
{
    return ssidIsHidden(ssid) ? QStringLiteral("Hidden Network") : ssidText(ssid);
}
