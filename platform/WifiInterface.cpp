#include "platform/WifiInterface.h"

#include "platform/Console.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {

// NM80211ApFlags
constexpr unsigned apPrivacy = 0x1;
// NM80211ApSecurityFlags
constexpr unsigned keyPsk = 0x100;
constexpr unsigned key8021x = 0x200;
constexpr unsigned keySae = 0x400;
constexpr unsigned keyOwe = 0x800;
constexpr unsigned keyOweTransition = 0x1000;
constexpr unsigned keySuiteB192 = 0x2000;

} // namespace

std::optional<WifiChannel> channelForFrequency(int mhz)
{
    if (mhz == 2484)
        return WifiChannel{14, WifiBand::ghz2_4};
    if (mhz >= 2412 && mhz <= 2472)
        return WifiChannel{(mhz - 2407) / 5, WifiBand::ghz2_4};
    // 5935 MHz is the 6 GHz band's odd one out, channel 2.
    if (mhz == 5935)
        return WifiChannel{2, WifiBand::ghz6};
    if (mhz >= 5955 && mhz <= 7115)
        return WifiChannel{(mhz - 5950) / 5, WifiBand::ghz6};
    if (mhz >= 5000 && mhz <= 5925)
        return WifiChannel{(mhz - 5000) / 5, WifiBand::ghz5};
    // Japan's 4.9 GHz channels belong to the 5 GHz radio.
    if (mhz >= 4910 && mhz <= 4980)
        return WifiChannel{(mhz - 4000) / 5, WifiBand::ghz5};
    return std::nullopt;
}

WifiSecurity securityFromFlags(unsigned flags, unsigned wpaFlags, unsigned rsnFlags)
{
    if (rsnFlags & (keySae | keySuiteB192))
        return WifiSecurity::wpa3;
    if (rsnFlags & (keyOwe | keyOweTransition))
        return WifiSecurity::owe;
    if (rsnFlags & (keyPsk | key8021x))
        return WifiSecurity::wpa2;
    if (wpaFlags & (keyPsk | key8021x))
        return WifiSecurity::wpa;
    if (wpaFlags == 0 && rsnFlags == 0)
        return (flags & apPrivacy) ? WifiSecurity::wep : WifiSecurity::open;
    return WifiSecurity::unknown;
}

bool ssidIsHidden(const QByteArray& ssid)
{
    return std::all_of(ssid.begin(), ssid.end(), [](char c) { return c == '\0'; });
}

QString ssidText(const QByteArray& ssid)
{
    if (ssidIsHidden(ssid))
        return {};
    return shownName(QString::fromUtf8(ssid));
}

int rssiFromStrength(int percent)
{
    return -100 + (std::clamp(percent, 0, 100) * 60 + 50) / 100;
}

std::optional<WirelessReading> parseWirelessTable(const QByteArray& table, const QString& interfaceName)
{
    // " wlan0: 0000   70.  -40.  -256.  0 0 0 0 0  0": the dots mark figures updated since the
    // last read. A noise of -256 is the driver's zero byte: no figure. Levels and noise outside
    // the range a radio can report, "nan" and "inf" among them, are taken as not reported rather
    // than guessed at.
    const auto figure = [](const QByteArray& field) -> std::optional<int> {
        bool ok = false;
        const double value = QByteArray(field).replace('.', "").toDouble(&ok);
        if (!ok || !std::isfinite(value) || value >= 0 || value < -150)
            return std::nullopt;
        return int(value);
    };
    for (const QByteArray& line : table.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != interfaceName.toUtf8())
            continue;
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        if (fields.size() < 4)
            return std::nullopt;
        return WirelessReading{figure(fields[2]), figure(fields[3])};
    }
    return std::nullopt;
}
