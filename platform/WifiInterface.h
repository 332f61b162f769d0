#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

// The machine's Wi-Fi radio as the wireless tools need it: the networks in range, the network it
// is joined to with its signal figures, whether traffic leaves through a VPN, and how an
// interface got its address. The Linux implementation asks NetworkManager on the system bus and
// reads /proc/net/wireless; a test may hand the models a scripted one.

enum class WifiBand { unknown, ghz2_4, ghz5, ghz6 };

// What an access point asks of a client, by the strongest scheme it offers. Enterprise networks
// count as the generation they belong to. unknown: flags that fit none of the known schemes.
enum class WifiSecurity { open, wep, wpa, wpa2, wpa3, owe, unknown };

struct WifiChannel {
    int number = 0;
    WifiBand band = WifiBand::unknown;
    friend bool operator==(const WifiChannel&, const WifiChannel&) = default;
};

struct WifiNetwork {
    // As broadcast: any bytes, not necessarily UTF-8; empty for a network that hides its name.
    QByteArray ssid;
    // Empty when the radio reports none.
    QString bssid;
    int rssi = -100; // dBm
    WifiSecurity security = WifiSecurity::unknown;
    std::optional<WifiChannel> channel;
};

// The network the radio is joined to.
struct WifiLink {
    WifiNetwork network;
    QString interfaceName;
    // Many drivers report no noise figure.
    std::optional<int> noise; // dBm
    double transmitRate = 0;  // Mbit/s
};

struct WifiError {
    enum class Kind {
        noInterface,  // no Wi-Fi device, or nobody on the bus to ask
        notConnected, // a device, but joined to no network
        scanFailed,
        cancelled, // the caller stopped the scan before it ended
    };
    Kind kind = Kind::noInterface;
    // The service's own words, for "Scan failed: …".
    QString message;
};

enum class AddressAssignment { dhcp, manual, unknown };

struct InterfaceSetup {
    bool wireless = false;
    AddressAssignment assignment = AddressAssignment::unknown;
};

// Every call blocks for a few seconds at most (a scan waits for the radio, each question to the
// service has a short time-out): call it from a background thread, never the main thread. Safe
// to call from several threads at once.
class WifiInterface {
public:
    virtual ~WifiInterface() = default;

    // Asks the radio for a fresh scan and returns what it then knows of, in no particular order.
    // Once stop is requested it ends with cancelled, without waiting further for the radio.
    virtual std::variant<QList<WifiNetwork>, WifiError> scanForNetworks(std::stop_token stop) = 0;
    virtual std::variant<WifiLink, WifiError> currentLink() = 0;
    // True when the default route leaves through a tunnel or the service runs a VPN connection.
    virtual bool vpnActive() = 0;
    virtual InterfaceSetup interfaceSetup(const QString& interfaceName) = 0;
};

// Where the kernel's tables are read from; tests point them at fixtures or a fresh sysfs.
struct SystemRoots {
    QString proc = QStringLiteral("/proc");
    QString sys = QStringLiteral("/sys");
};

// NetworkManager on the system bus (as it is when the call is made, so a service that starts
// later is found), the kernel's tables below roots.
std::shared_ptr<WifiInterface> makeNetworkManagerWifi(SystemRoots roots = {});

// ---- What the implementation and the tools share ------------------------------------------------

// Channel and band of a centre frequency in MHz; none outside the 2.4, 5 and 6 GHz bands.
std::optional<WifiChannel> channelForFrequency(int megahertz);

// NetworkManager's access-point flags (NM80211ApFlags, NM80211ApSecurityFlags for WPA and RSN).
WifiSecurity securityFromFlags(unsigned flags, unsigned wpaFlags, unsigned rsnFlags);

// The name as text for people: invalid UTF-8 becomes U+FFFD, and the text is shown as any name
// from outside (shownName), so a name can neither break a line, nor hide part of itself, nor
// draw itself in another order. A name of NUL bytes only (how some hidden networks broadcast)
// counts as no name and gives an empty text.
QString ssidText(const QByteArray& ssid);
bool ssidIsHidden(const QByteArray& ssid);

// NetworkManager reports a strength in percent; its supplicant backend maps -100…-40 dBm
// linearly onto 0…100, so this is the dBm figure the percentage came from.
int rssiFromStrength(int percent);

// /proc/net/wireless: level and noise of each interface, where the driver reports them.
struct WirelessReading {
    std::optional<int> level; // dBm
    std::optional<int> noise; // dBm
};
std::optional<WirelessReading> parseWirelessTable(const QByteArray& table, const QString& interfaceName);
